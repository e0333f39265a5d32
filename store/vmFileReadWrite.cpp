#include "store/vmFileReadWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QMetaProperty>
#include <cctype>
#include <optional>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/OwnFile.h"

namespace {

// form.dat holds a handful of lines; anything far larger is not one.
constexpr qint64 kMaxFileSize = 64 * 1024;

// Splits the text into tokens on demand, moving forward only; whitespace, line ends included,
// merely separates tokens.
class TTokenizer {
public:
  explicit TTokenizer(const QByteArray& text) : FText(text) {}

  // The next token: a word (letters, digits, "_" and "."), a number ("-" and
  // digits, or "$" and hex digits) or one other character. Empty at the end.
  QByteArray Next() {
    while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    if (FPos >= FText.size()) return {};
    const qsizetype start = FPos;
    const unsigned char c = static_cast<unsigned char>(FText[FPos]);
    if (c >= 0x80) throw EReadError("text that is not ASCII");
    auto word = [](unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '.'; };
    if (std::isalpha(c) || c == '_') {
      while (FPos < FText.size() && word(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    } else if (c == '$' || c == '-' || std::isdigit(c)) {
      // Letters are taken along with the digits, so "12ab" stays one token that Integer refuses,
      // instead of splitting into 12 and a property name "ab".
      ++FPos;
      while (FPos < FText.size() && std::isalnum(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    } else {
      // One character by itself, which is why "Left=355" without spaces still gives "Left", "="
      // and "355".
      ++FPos;
    }
    return FText.mid(start, FPos - start);
  }

  // For places where the text may not end yet: the empty token becomes an error, with what naming
  // the missing part in its message.
  QByteArray Expect(const char* what) {
    QByteArray token = Next();
    if (token.isEmpty()) throw EReadError(std::string("the text ends where ") + what + " belongs");
    return token;
  }

private:
  QByteArray FText;
  // Index of the first unread byte; it never passes FText.size().
  qsizetype FPos = 0;
};

// Stricter than the tokenizer's words, which may hold dots: "Font.Size" arrives as one token and
// is refused here.
bool IsIdentifier(const QByteArray& token) {
  if (token.isEmpty() || !(std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_')) return false;
  for (char c : token)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

bool Same(const QByteArray& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "-"? decimal digits, or "$" and one to eight hex digits; the value must fit 32 bits.
std::optional<int32_t> Integer(const QByteArray& token) {
  bool ok = false;
  if (token.startsWith('$')) {
    const QByteArray digits = token.mid(1);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    for (char c : digits)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Eight digits at most always fit 32 unsigned bits, and the cast keeps the bit pattern:
    // "$FFFFFFFF" gives -1.
    return static_cast<int32_t>(digits.toUInt(&ok, 16));
  }
  const qsizetype first = token.startsWith('-') ? 1 : 0;
  if (token.size() == first) return std::nullopt;
  for (qsizetype i = first; i < token.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(token[i]))) return std::nullopt;
  const qlonglong value = token.toLongLong(&ok, 10);
  // ok is false when even 64 bits overflow; the range test then refuses values such as 2147483648.
  if (!ok || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

TvmFileReadWrite::TvmFileReadWrite(QObject* owner) : QObject(owner) {}

QByteArray TvmFileReadWrite::ToText() const {
  const QMetaObject* meta = metaObject();
  QByteArray text = QByteArrayLiteral("object ");
  if (!objectName().isEmpty()) text += objectName().toLatin1() + ": ";
  text += QByteArray(meta->className()) + "\r\n";
  // Starts past the properties of the base class, so the inherited objectName is not written as a
  // property line.
  for (int i = TvmFileReadWrite::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const QVariant value = property.read(this);
    QByteArray shown;
    if (property.isEnumType()) {
      const char* key = property.enumerator().valueToKey(value.toInt());
      // An enum value without a key has no text that FromText could read back.
      if (!key) throw EWriteError(std::string("no name for the value of ") + property.name());
      shown = key;
    } else if (property.metaType().id() == QMetaType::Int) {
      shown = QByteArray::number(value.toInt());
    } else if (property.metaType().id() == QMetaType::Bool) {
      shown = value.toBool() ? "True" : "False";
    } else {
      throw EWriteError(std::string("a property of a kind this form does not store: ") + property.name());
    }
    text += "  " + QByteArray(property.name()) + " = " + shown + "\r\n";
  }
  text += "end\r\n";
  return text;
}

void TvmFileReadWrite::FromText(const QByteArray& text) {
  TTokenizer tokens(text);
  if (!Same(tokens.Expect("\"object\""), "object")) throw EReadError("the text does not begin with \"object\"");
  const QByteArray first = tokens.Expect("a class name");
  if (!IsIdentifier(first)) throw EReadError("no class name after \"object\"");
  QByteArray token = tokens.Expect("\"end\"");
  // A colon means the first identifier was an object name, as in "object Info:
  // TVMApplicationInfo". Neither name is compared with this object's class.
  if (token == ":") {
    if (!IsIdentifier(tokens.Expect("a class name"))) throw EReadError("no class name after the colon");
    token = tokens.Expect("\"end\"");
  }

  const QMetaObject* meta = metaObject();
  const int firstOwn = TvmFileReadWrite::staticMetaObject.propertyCount();
  // On each round token holds a property name or "end". Expect throws when the text runs out, so a
  // missing "end" cannot loop forever.
  while (!Same(token, "end")) {
    if (!IsIdentifier(token)) throw EReadError("\"" + token.toStdString() + "\" where a property name belongs");
    int index = -1;
    for (int i = firstOwn; i < meta->propertyCount(); ++i)
      if (Same(token, meta->property(i).name())) index = i;
    if (index < 0) throw EReadError("the property \"" + token.toStdString() + "\" does not exist");
    if (tokens.Expect("\"=\"") != "=") throw EReadError("no \"=\" after " + token.toStdString());

    const QMetaProperty property = meta->property(index);
    const QByteArray value = tokens.Expect("a value");
    QVariant converted;
    if (property.isEnumType()) {
      const QMetaEnum enumerator = property.enumerator();
      for (int k = 0; k < enumerator.keyCount() && !converted.isValid(); ++k)
        if (Same(value, enumerator.key(k))) converted = enumerator.value(k);
      if (!converted.isValid()) throw EReadError("\"" + value.toStdString() + "\" is not a value of " + property.name());
    } else if (property.metaType().id() == QMetaType::Int) {
      const auto number = Integer(value);
      if (!number) throw EReadError("\"" + value.toStdString() + "\" is not an integer");
      converted = *number;
    } else if (property.metaType().id() == QMetaType::Bool) {
      if (Same(value, "True")) converted = true;
      else if (Same(value, "False")) converted = false;
      else throw EReadError("\"" + value.toStdString() + "\" is not True or False");
    } else {
      throw EReadError(std::string("a property of a kind this form does not read: ") + property.name());
    }
    if (!property.write(this, converted)) throw EReadError(std::string("cannot set ") + property.name());
    token = tokens.Expect("\"end\"");
  }
  // Next rather than Expect, since here the empty token is the wanted result.
  if (!tokens.Next().isEmpty()) throw EReadError("text after \"end\"");
}

void TvmFileReadWrite::LoadFromFile() {
  if (DataFileName.isEmpty() || !QFileInfo::exists(DataFileName)) return;
  QFile file(DataFileName);
  if (!OpenOwnFile(file)) throw EReadError("cannot open " + DataFileName.toStdString());
  if (file.size() > kMaxFileSize) throw EReadError(DataFileName.toStdString() + " is too large");
  const QByteArray text = file.read(kMaxFileSize + 1);
  if (file.error() != QFileDevice::NoError) throw EReadError("cannot read " + DataFileName.toStdString());
  FromText(text);
}

void TvmFileReadWrite::SaveToFile() {
  if (DataFileName.isEmpty()) throw EWriteError("no file name");
  // Built before the file is touched, so an exception from ToText leaves the old file as it was.
  const QByteArray text = ToText();
  QString error;
  if (!WriteFileAtomic(DataFileName, text, &error)) throw EWriteError(error.toStdString());
}
