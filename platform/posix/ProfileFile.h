#pragma once
// A profile (INI) file with the semantics of the Windows profile functions:
// "[Section]" lines and "Key=Value" lines, section and key names compared
// without regard to case, values trimmed of surrounding blanks and of one pair
// of enclosing quotation marks. Every write changes the one line of the file
// as it is on disk and replaces the file at once (atomically, mode 0600),
// keeping every other section, key, comment and line byte for byte.
//
// The file is read once and again only when it changed on disk (another
// inode, size, modification or change time): a setting read costs one stat.
// A file another user owns, or a symbolic link, is not read.
#include <sys/stat.h>
#include <sys/types.h>

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

class TProfileFile {
public:
  explicit TProfileFile(const QString& fileName) : FFileName(fileName) {}

  const QString& FileName() const { return FFileName; }

  // The value; nullopt when the section or key is missing. Throws
  // EProfileError when the file exists but cannot be read.
  std::optional<QString> Find(const QString& section, const QString& key) const;

  // Every "Key=Value" line of the first section called section, in file
  // order, values as Find gives them; none when the section is missing.
  // Throws EProfileError like Find.
  QList<QPair<QString, QString>> ReadSection(const QString& section) const;

  // The value, or def when it is missing.
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // "0x"/"0X" (in a text longer than two characters) and "$" introduce
  // hexadecimal, anything else is decimal; a text that is none of these, or a
  // missing key, gives def.
  int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;
  // An integer as above, true when not 0.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // Creates or replaces the key's value. Throws EProfileError when the file
  // cannot be read or written; the file then stays as it was.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int32_t value);
  void WriteBool(const QString& section, const QString& key, bool value);

  // The integer reading rule alone.
  static std::optional<int32_t> ParseInteger(const QString& text);

  // The times the file was read from disk, for tests.
  int Reads() const { return FReads; }

private:
  struct TParsed;
  // The file as it is on disk now, read again when it changed since.
  const TParsed& Current() const;

  // What identifies one version of the file.
  struct TStamp {
    bool Present = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};
    bool operator==(const TStamp& other) const;
  };
  static TStamp StampOf(const struct stat* st);

  QString FFileName;
  mutable std::shared_ptr<const TParsed> FParsed;
  mutable TStamp FStamp;
  mutable int FReads = 0;
};

class EProfileError {
public:
  explicit EProfileError(QString message) : Message(std::move(message)) {}
  QString Message;
};
