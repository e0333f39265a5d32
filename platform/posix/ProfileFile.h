#pragma once
// A profile (INI) file with the semantics of the Windows profile functions:
// "[Section]" lines and "Key=Value" lines, section and key names compared
// without regard to case, values trimmed of surrounding blanks and of one pair
// of enclosing quotation marks. Every write re-reads the file, changes the
// one line and replaces the file at once (atomically, mode 0600), keeping
// every other section, key, comment and line byte for byte. Nothing is cached.
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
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

private:
  QString FFileName;
};

class EProfileError {
public:
  explicit EProfileError(QString message) : Message(std::move(message)) {}
  QString Message;
};
