/*
 * Reads and writes settings kept as "[Section]" and "Key=Value" lines. Reads go through Current,
 * which keeps a parsed copy and parses again when the file's stamp differs from the one stored
 * with that copy. Writes bypass the copy: WriteString reads the lines afresh, changes or adds one,
 * and replaces the whole file atomically, so the next read meets a new stamp. Lines it does not
 * understand, such as comments, are written back as they were. Failures to read or write are
 * thrown as EProfileError.
 */
#include "platform/posix/ProfileFile.h"

#include <errno.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/OwnFile.h"
#include "platform/posix/OwnFile.h"

namespace {

// Text followed by Ending gives back the exact bytes of the line, which is what lets a write leave
// the other lines untouched.
struct TLine {
  QByteArray Text;    // without its line end
  QByteArray Ending;  // "\r\n", "\n", "\r" or empty for a last line without one
};

// The file's lines; an empty list for a missing file. stamp is of the
// version read.
QList<TLine> ReadLines(const QString& fileName, struct stat* stamp = nullptr, bool* present = nullptr) {
  QList<TLine> lines;
  QFile file(fileName);
  if (present) *present = false;
  if (!OpenOwnFile(file)) {
    // Only a missing file counts as empty. A link or another user's file throws; otherwise a write
    // would take it for empty and build a new file in its place.
    if (errno == ENOENT) return lines;
    throw EProfileError(QStringLiteral("cannot open ") + fileName);
  }
  // Taken from the open descriptor and before the bytes are read, so the stamp can be older than
  // the content but not newer.
  if (stamp && fstat(file.handle(), stamp) != 0) throw EProfileError(QStringLiteral("cannot read ") + fileName);
  if (present) *present = true;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw EProfileError(QStringLiteral("cannot read ") + fileName);
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    TLine line{bytes.mid(start, end - start), {}};
    if (end < bytes.size()) {
      // CR LF counts as one ending: "a\r\nb" gives "a" with "\r\n" and then "b" with an empty
      // ending.
      const qsizetype width = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
      line.Ending = bytes.mid(end, width);
      end += width;
    }
    lines.append(line);
    start = end;
  }
  return lines;
}

QString Decode(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }

QByteArray WithoutBom(const QByteArray& text, bool first) {
  return first && text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

// The section name of a "[Name]" line.
std::optional<QString> SectionOf(const QByteArray& raw, bool first) {
  const QByteArray text = WithoutBom(raw, first).trimmed();
  if (!text.startsWith('[')) return std::nullopt;
  const qsizetype close = text.indexOf(']');
  // Text after "]" is ignored and a missing "]" is tolerated: "[ Main ] x" and "[Main" both give
  // "Main".
  return Decode((close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed());
}

// The key of a "Key=Value" line; nothing for comments and other text.
std::optional<QString> KeyOf(const QByteArray& raw, bool first, QByteArray* value = nullptr) {
  const QByteArray text = WithoutBom(raw, first);
  // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
  const qsizetype eq = text.indexOf('=');
  if (eq < 0) return std::nullopt;
  const QByteArray key = text.left(eq).trimmed();
  if (key.isEmpty() || key.startsWith(';')) return std::nullopt;
  if (value) *value = text.mid(eq + 1).trimmed();
  return Decode(key);
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of the first line of the first section called section, and one past
// its last line; -1 when there is none.
std::pair<qsizetype, qsizetype> FindSection(const QList<TLine>& lines, const QString& section) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i].Text, i == 0);
    if (!name || !Same(*name, section)) continue;
    qsizetype end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end].Text, end == 0)) ++end;
    // For the lines "[A]", "x=1", "[B]" a search for A gives {0, 2}: the end is the next header or
    // the end of the file.
    return {i, end};
  }
  return {-1, -1};
}

bool IsHex(QStringView text) {
  // Eight digits at most, so that the number fits into 32 bits.
  if (text.isEmpty() || text.size() > 8) return false;
  for (QChar c : text)
    if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) return false;
  return true;
}

}  // namespace

namespace {
QString Unquoted(QByteArray value) {
  // Takes off one matching pair of quotes. The size check keeps a lone quote from being both ends
  // of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  return Decode(value);
}
}  // namespace

// The file read once: the first section of each name with the first value
// of each key in it (names folded, compared without case). The lines
// themselves are not kept: a write reads the file as it is then.
struct TProfileFile::TParsed {
  // Values answers lookups by folded key; Pairs keeps the stored spelling and the repeated keys.
  struct TSection {
    QHash<QString, QString> Values;
    QList<QPair<QString, QString>> Pairs;  // every key line, in file order
  };
  QHash<QString, TSection> Sections;
};

// A replaced file has another inode even if its size and times agree, and the change time shows an
// edit whose modification time was set back.
bool TProfileFile::TStamp::operator==(const TStamp& o) const {
  return Present == o.Present && Device == o.Device && Inode == o.Inode && Size == o.Size &&
         Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
         Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
}

TProfileFile::TStamp TProfileFile::StampOf(const struct stat* st) {
  TStamp stamp;
  // No stat result gives the stamp of a missing file. Two such stamps are equal, so a file that
  // stays missing is not parsed again.
  if (!st) return stamp;
  stamp.Present = true;
  stamp.Device = st->st_dev;
  stamp.Inode = st->st_ino;
  stamp.Size = st->st_size;
  stamp.Modified = st->st_mtim;
  stamp.Changed = st->st_ctim;
  return stamp;
}

// The reference holds until a later call parses again, so callers copy out what they need. FParsed
// and FStamp are set last: if reading throws, the former pair stays together.
const TProfileFile::TParsed& TProfileFile::Current() const {
  struct stat st {};
  const bool present = lstat(QFile::encodeName(FFileName).constData(), &st) == 0;
  if (!present && errno != ENOENT) throw EProfileError(QStringLiteral("cannot read ") + FFileName);
  if (FParsed && FStamp == StampOf(present ? &st : nullptr)) return *FParsed;

  struct stat read {};
  bool readPresent = false;
  auto parsed = std::make_shared<TParsed>();
  const QList<TLine> lines = ReadLines(FFileName, &read, &readPresent);
  ++FReads;
  // Points into the Sections hash, where an insertion may move entries. That is fine because
  // insertions happen only at a header line, which sets this pointer anew.
  TParsed::TSection* section = nullptr;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionOf(lines[i].Text, i == 0)) {
      const QString folded = name->toCaseFolded();
      // Only the first section of a name counts; later ones are skipped.
      section = parsed->Sections.contains(folded) ? nullptr : &parsed->Sections[folded];
      continue;
    }
    // Skips lines before the first header and those in a repeated section.
    if (!section) continue;
    QByteArray value;
    const auto key = KeyOf(lines[i].Text, i == 0, &value);
    if (!key) continue;
    const QString text = Unquoted(value);
    section->Pairs.append({*key, text});
    const QString folded = key->toCaseFolded();
    // The first value of a key wins, as in WriteString, which changes the first matching line.
    if (!section->Values.contains(folded)) section->Values.insert(folded, text);
  }
  FParsed = std::move(parsed);
  FStamp = StampOf(readPresent ? &read : nullptr);
  return *FParsed;
}


// Nothing means that the section or key is absent; a key with nothing after "=" gives an empty
// string, so ReadString then returns that and not def.
std::optional<QString> TProfileFile::Find(const QString& section, const QString& key) const {
  const TParsed& parsed = Current();
  const auto found = parsed.Sections.constFind(section.toCaseFolded());
  if (found == parsed.Sections.constEnd()) return std::nullopt;
  const auto value = found->Values.constFind(key.toCaseFolded());
  if (value == found->Values.constEnd()) return std::nullopt;
  return *value;
}

QList<QPair<QString, QString>> TProfileFile::ReadSection(const QString& section) const {
  const TParsed& parsed = Current();
  const auto found = parsed.Sections.constFind(section.toCaseFolded());
  return found == parsed.Sections.constEnd() ? QList<QPair<QString, QString>>() : found->Pairs;
}

QString TProfileFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  return Find(section, key).value_or(def);
}

std::optional<int32_t> TProfileFile::ParseInteger(const QString& text) {
  bool ok = false;
  if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
    const QStringView digits = QStringView(text).mid(2);
    if (!IsHex(digits)) return std::nullopt;
    // Values above 7FFFFFFF turn negative: "0xFFFFFFFF" is read as 4294967295 and becomes -1.
    return static_cast<int32_t>(digits.toUInt(&ok, 16));
  }
  if (text.startsWith(QLatin1Char('$'))) {
    const QStringView digits = QStringView(text).mid(1);
    if (!IsHex(digits)) return std::nullopt;
    return static_cast<int32_t>(digits.toUInt(&ok, 16));
  }
  const int value = text.toInt(&ok, 10);
  // toInt skips spaces around a number, and a quoted value can still have them: " 5" is refused
  // here, and ReadInteger falls back on def.
  if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
  return value;
}

int32_t TProfileFile::ReadInteger(const QString& section, const QString& key, int32_t def) const {
  const auto text = Find(section, key);
  if (!text) return def;
  return ParseInteger(*text).value_or(def);
}

bool TProfileFile::ReadBool(const QString& section, const QString& key, bool def) const {
  // Any number but 0 is true; text that is no number, such as "yes", gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QByteArray keyBytes = key.toLocal8Bit();
  const QByteArray valueBytes = value.toLocal8Bit();
  const QByteArray sectionBytes = section.toLocal8Bit();
  auto breaks = [](const QByteArray& b) { return b.contains('\n') || b.contains('\r'); };
  // A line break would start a new line, "=" in the key would move the split, and "]" would end
  // the section name early. "=" in the value is fine.
  if (keyBytes.trimmed().isEmpty() || keyBytes.contains('=') || breaks(keyBytes) || breaks(valueBytes) ||
      breaks(sectionBytes) || sectionBytes.contains(']'))
    throw EProfileError(QStringLiteral("a name or value that a profile line cannot hold"));

  // Read again rather than taken from the parsed copy, which has neither comments nor line ends
  // and may be older than the file.
  QList<TLine> lines = ReadLines(FFileName);
  // New lines follow the file's own line ends; a new file gets CR LF.
  QByteArray eol = QByteArrayLiteral("\r\n");
  for (const TLine& line : lines)
    if (!line.Ending.isEmpty()) {
      eol = line.Ending;
      break;
    }

  const auto [begin, end] = FindSection(lines, section);
  if (begin < 0) {
    // Without an ending the header would join the last line: "a=1" would become "a=1[S]".
    if (!lines.isEmpty() && lines.back().Ending.isEmpty()) lines.back().Ending = eol;
    lines.append({'[' + sectionBytes + ']', eol});
    lines.append({keyBytes + '=' + valueBytes, eol});
  } else {
    qsizetype found = -1;
    qsizetype last = begin;  // the last non-blank line of the section
    for (qsizetype i = begin + 1; i < end; ++i) {
      // New keys go after this line, ahead of the blank lines that set off the next section. With
      // "[A]", "x=1", "", "[B]" last is 1 and the new line gets index 2.
      if (!lines[i].Text.trimmed().isEmpty()) last = i;
      const auto name = KeyOf(lines[i].Text, i == 0);
      if (found < 0 && name && Same(*name, key)) found = i;
    }
    if (found >= 0) {
      // The stored spelling of the key and its indentation stay.
      const QByteArray text = WithoutBom(lines[found].Text, found == 0);
      const QByteArray bom = lines[found].Text.left(lines[found].Text.size() - text.size());
      // Blanks before "=" are dropped together with the old value: in "Key = old" eq is 4 and
      // keyEnd goes back to 3, which gives "Key=new".
      const qsizetype eq = text.indexOf('=');
      qsizetype keyEnd = eq;
      while (keyEnd > 0 && (text[keyEnd - 1] == ' ' || text[keyEnd - 1] == '\t')) --keyEnd;
      lines[found].Text = bom + text.left(keyEnd) + '=' + valueBytes;
    } else {
      if (lines[last].Ending.isEmpty()) lines[last].Ending = eol;
      lines.insert(last + 1, {keyBytes + '=' + valueBytes, eol});
    }
  }

  QByteArray bytes;
  for (const TLine& line : lines) bytes += line.Text + line.Ending;
  QString error;
  // On failure the old file is still in place and the reason travels in the exception.
  if (!WriteFileAtomic(FFileName, bytes, &error)) throw EProfileError(error);
}

void TProfileFile::WriteInteger(const QString& section, const QString& key, int32_t value) {
  WriteString(section, key, QString::number(value));
}

void TProfileFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
