#include "platform/ClipboardTargets.h"

#include <QSet>
#include <QStringDecoder>
#include <optional>

bool IsSideEffectTarget(const QByteArray& name) {
  // ICCCM 2.6.3.1: converting these deletes or inserts in the owner.
  static const char* const icccm[] = {"DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"};
  for (const char* t : icccm)
    if (name == t) return true;
  // Links to the copied range: rendering one makes the owner create the link
  // source (a bookmark in the document). MIME names compare without their
  // parameters and case; office programs also carry the Windows clipboard
  // format in a windows_formatname parameter.
  const qsizetype parameters = name.indexOf(';');
  const QByteArray base = (parameters < 0 ? name : name.left(parameters)).trimmed().toLower();
  if (base == "application/x-openoffice-link") return true;
  // The DDE and OLE link formats of the Windows clipboard.
  static const char* const linkFormats[] = {"Link", "OwnerLink", "ObjectLink"};
  for (const char* f : linkFormats) {
    if (name == f) return true;
    if (name.contains(QByteArray("windows_formatname=\"") + f + '"')) return true;
  }
  return false;
}

bool IsSelectionProtocolTarget(const QByteArray& name) {
  return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS";
}

bool IsDescribingTarget(const QByteArray& name) {
  static const char* const names[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain",
                                      "text/uri-list", "x-special/gnome-copied-files", "x-kde-passwordManagerHint"};
  for (const char* n : names)
    if (name == n) return true;
  return name.startsWith("image/");
}

namespace {

const QByteArray WaylandText = QByteArrayLiteral("text/plain;charset=utf-8");

QByteArray MimeBase(const QByteArray& name) {
  const qsizetype parameters = name.indexOf(';');
  return (parameters < 0 ? name : name.left(parameters)).trimmed().toLower();
}

// The charset parameter of a MIME name, lower case; empty when it has none.
QByteArray MimeCharset(const QByteArray& name) {
  const QList<QByteArray> parts = name.split(';');
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray p = parts[i].trimmed();
    const qsizetype eq = p.indexOf('=');
    if (eq < 0 || p.left(eq).trimmed().toLower() != "charset") continue;
    QByteArray value = p.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    return value.toLower();
  }
  return {};
}

// The encoding a stored text format is in; nullopt when it is no text we can read.
std::optional<QStringConverter::Encoding> TextEncodingOf(const QByteArray& name) {
  if (name == "UTF8_STRING") return QStringConverter::Utf8;
  if (name == "STRING") return QStringConverter::Latin1;
  if (MimeBase(name) != "text/plain") return std::nullopt;
  const QByteArray charset = MimeCharset(name);
  // Wayland programs mean UTF-8 by a text/plain without a charset.
  if (charset.isEmpty()) return QStringConverter::Utf8;
  if (charset == "us-ascii") return QStringConverter::Utf8;
  return QStringConverter::encodingForName(charset.constData());
}

}  // namespace

QList<TRestoreTarget> RestoreTargets(TSessionType session, const QList<QByteArray>& names) {
  QList<TRestoreTarget> targets;
  targets.reserve(names.size() + 3);
  QSet<QByteArray> seen;  // a clip may hold thousands of formats
  seen.reserve(names.size());
  const auto has = [&seen](const QByteArray& name) { return seen.contains(name); };
  for (int i = 0; i < names.size(); ++i)
    if (!names[i].isEmpty() && !has(names[i])) {
      seen.insert(names[i]);
      targets.append({names[i], i, TTextEncoding::Same});
    }
  const auto firstOf = [&names](auto&& accept) {
    for (int i = 0; i < names.size(); ++i)
      if (accept(names[i])) return i;
    return -1;
  };
  if (session == TSessionType::X11) {
    // The program's own UTF-8 first, then any text MIME type we can read.
    int text = firstOf([](const QByteArray& n) { return TextEncodingOf(n) == QStringConverter::Utf8 && MimeBase(n) == "text/plain"; });
    if (text < 0) text = firstOf([](const QByteArray& n) { return MimeBase(n) == "text/plain" && TextEncodingOf(n).has_value(); });
    if (text < 0) return targets;
    const bool utf8 = TextEncodingOf(names[text]) == QStringConverter::Utf8;
    const TTextEncoding asUtf8 = utf8 ? TTextEncoding::Same : TTextEncoding::Utf8;
    if (!has("UTF8_STRING")) targets.append({"UTF8_STRING", text, asUtf8});
    if (!has("STRING")) targets.append({"STRING", text, TTextEncoding::Latin1});
    if (!has("TEXT")) targets.append({"TEXT", text, asUtf8});
    return targets;
  }
  bool hasWaylandText = false;
  for (const QByteArray& n : names) hasWaylandText = hasWaylandText || n.compare(WaylandText, Qt::CaseInsensitive) == 0;
  if (hasWaylandText) return targets;
  if (const int utf8 = firstOf([](const QByteArray& n) { return n == "UTF8_STRING"; }); utf8 >= 0)
    targets.append({WaylandText, utf8, TTextEncoding::Same});
  else if (const int latin1 = firstOf([](const QByteArray& n) { return n == "STRING"; }); latin1 >= 0)
    targets.append({WaylandText, latin1, TTextEncoding::Utf8});
  return targets;
}

QByteArray RestoreTargetBytes(const TRestoreTarget& target, const QByteArray& sourceName, const QByteArray& data) {
  if (target.Encoding == TTextEncoding::Same) return data;
  const auto from = TextEncodingOf(sourceName);
  if (!from) return data;
  QStringDecoder decode(*from);
  const QString text = decode(data);
  if (target.Encoding == TTextEncoding::Utf8) return text.toUtf8();
  QByteArray latin1;
  latin1.reserve(text.size());
  for (const char32_t c : text.toUcs4()) latin1.append(c < 0x100 ? char(c) : '?');
  return latin1;
}
