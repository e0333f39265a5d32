#pragma once
// Replacing a file so that a crash, a kill or a full disk at any moment leaves
// either the old file or the new one, never a mix: the data go into a
// temporary file beside the target (created with mode 0600), are flushed to
// disk, and the temporary file is renamed over the target.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

#include <cstddef>

class TAtomicFile {
public:
  TAtomicFile() = default;
  ~TAtomicFile();  // an uncommitted file is removed; the target stays as it was
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Creates the temporary file in the target's folder.
  bool Open(const QString& target);
  // Appends bytes; false (and the file is abandoned) when the disk refuses them.
  bool Write(const void* data, size_t size);
  bool Write(const QByteArray& data) { return Write(data.constData(), static_cast<size_t>(data.size())); }
  // Flushes, renames over the target and flushes the folder. False leaves the
  // target untouched.
  bool Commit();
  // Drops the temporary file.
  void Abort();

  // What went wrong, for a message; empty after success.
  const QString& ErrorText() const { return FError; }

private:
  bool Fail(const char* what);

  int FFd = -1;
  off_t FWritten = 0;
  QByteArray FTarget;
  QByteArray FTemp;
  QString FError;
};

// The whole file in one call. False leaves the target as it was.
bool WriteFileAtomic(const QString& target, const QByteArray& data, QString* error = nullptr);

// Creates folder with its missing parents, the folder itself closed to other
// users (mode 0700). True when it exists afterwards.
bool MakePrivateFolder(const QString& folder);
