#pragma once
// Replacing a file so that a crash, a kill or a full disk at any moment leaves
// either the old file or the new one, never a mix: the data go into a
// temporary file beside the target (created with mode 0600), are flushed to
// disk, and the temporary file is renamed over the target.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

#include <cstddef>
#include <functional>

class TAtomicFile {
public:
  TAtomicFile();
  ~TAtomicFile();  // an uncommitted file is removed; the target stays as it was
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Creates the temporary file in the target's folder.
  bool Open(const QString& target);
  // Appends bytes; false (and the file is abandoned) when the disk refuses them.
  bool Write(const void* data, size_t size);
  bool Write(const QByteArray& data) { return Write(data.constData(), static_cast<size_t>(data.size())); }

  // Asks the system to start writing the data to disk now, a hint and no
  // promise: files flushed after one another then go out in one go.
  void StartWriteOut();

  // Commit in its three steps, for a caller that orders several files. A
  // step that fails abandons the file and leaves the target as it was.
  // The data reach the disk and the temporary file is closed (true again
  // once done).
  bool Flush();
  // The new version takes the target's name: seen at once, but until the
  // folder is flushed a power cut may still bring back the old one.
  bool Rename();
  // The rename reaches the disk. A folder that cannot be flushed (a file
  // system without that notion) is no failure: the rename is done.
  void FlushFolder();
  // The steps not yet done; false leaves the target untouched. True again
  // once committed; false for a file abandoned.
  bool Commit();
  bool Committed() const { return FCommitted; }

  // A new read-only descriptor on the data written (before Rename, on the
  // temporary file, which it keeps through the rename); -1 on failure.
  int OpenForReading() const;

  // Drops the temporary file (not after Rename).
  void Abort();

  const QString& Target() const { return FTargetName; }
  // What went wrong, for a message; empty after success.
  const QString& ErrorText() const { return FError; }

private:
  bool Fail(const char* what);

  int FFd = -1;
  bool FFlushed = false;
  bool FCommitted = false;
  QString FTargetName;
  off_t FWritten = 0;
  QByteArray FTarget;
  QByteArray FTemp;
  QString FError;
};

// The whole file in one call. False leaves the target as it was.
bool WriteFileAtomic(const QString& target, const QByteArray& data, QString* error = nullptr);

// Replaces then's target only once first is in place and durable, so that a
// file never names a version of another one that a crash could still take
// back. Both are flushed before either is renamed, which lets the disk take
// both in one go (first may be committed already). First's commit stands
// whatever happens to then.
enum class TOrderedCommit { Done, FirstFailed, ThenFailed };
TOrderedCommit CommitAfter(TAtomicFile& first, TAtomicFile& then);

// How many writes of atomic files failed in this run (any thread), and the
// error of the last one: a caller tells a failure of the disk from others by
// the count before and after.
uint64_t AtomicFileFailures();
QString LastAtomicFileError();

// For tests: asked before every step of every file; false makes the step
// fail as a refusing disk would (EIO). Empty: none.
enum class TAtomicStep { Create, Write, Flush, Rename, FlushFolder };
void SetAtomicFileFault(std::function<bool(TAtomicStep step, const QString& target)> fault);

// Creates folder with its missing parents, the folder itself closed to other
// users (mode 0700). True when it exists afterwards.
bool MakePrivateFolder(const QString& folder);
