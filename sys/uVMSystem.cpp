#include "sys/uVMSystem.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>

#include "platform/ISystemInfo.h"
#include "platform/Platform.h"

QString GetSpecialFolder(int folder) { return GetSpecialFolder(*GetPlatform().System, folder); }

QString GetSpecialFolder(ISystemInfo& system, int folder) {
  QString path = system.SpecialFolderPath(folder);
  // The answer ends at its first zero character, as a path buffer would.
  const qsizetype zero = path.indexOf(QChar(0));
  if (zero >= 0) path.truncate(zero);
  // A folder the system cannot name would make "/" the answer, which nobody
  // can write to; the per-user data home is the usable stand-in.
  if (path.isEmpty()) path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (path.isEmpty()) path = QDir::homePath();
  return AddTrailingBackslash(path);
}

QString AddTrailingBackslash(const QString& text) {
  return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString GUIDToHex(const QUuid& guid) { return guid.toString(QUuid::Id128).toUpper(); }

QString NewGUIDHex() {
  QUuid guid = GetPlatform().System->NewGuid();
  // Content files are named by this; a null GUID would repeat within one
  // millisecond and let two clips share a file.
  if (guid.isNull()) guid = QUuid::createUuid();
  return GUIDToHex(guid);
}

QString CreateUniqueName() {
  const uint32_t tick = GetPlatform().System->TickCount();
  return NewGUIDHex() + QString::number(tick);
}

bool IsDoubleByteBalanced(const QByteArray& text) {
  if (text.isEmpty()) return false;
  const auto high = std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return high % 2 == 0;
}

QString TruncateText(const QString& text, int length, int adjustment) {
  if (length >= text.size()) return text;
  const qint64 n = std::clamp<qint64>(static_cast<qint64>(length) - adjustment, 0, text.size());
  qsizetype kept = n;
  if (!IsDoubleByteBalanced(text.left(n).toLocal8Bit())) kept = std::max<qsizetype>(n - 1, 0);
  // Never keep half of a surrogate pair: the cut must fall between characters.
  if (kept > 0 && kept < text.size() && text.at(kept - 1).isHighSurrogate() && text.at(kept).isLowSurrogate()) --kept;
  return TextFromLocal8Bit(text.left(kept).toLocal8Bit() + "...");
}

namespace {
bool StartsWithBom(QByteArrayView bytes) { return bytes.size() >= 3 && bytes.first(3) == QByteArrayView("\xEF\xBB\xBF", 3); }
}  // namespace

// Qt's plain conversion is the fast one; the decoder is needed only when the
// text begins with the bytes of U+FEFF.
QString TextFromUtf8(QByteArrayView bytes) {
  if (!StartsWithBom(bytes)) return QString::fromUtf8(bytes);
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder(bytes);
}

QString TextFromLocal8Bit(QByteArrayView bytes) {
  if (!StartsWithBom(bytes)) return QString::fromLocal8Bit(bytes);
  QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
  return decoder(bytes);
}

QString GetFileVersionText(const QString& path) {
  uint32_t ms = 0, ls = 0;
  if (!GetPlatform().System->ReadFileVersion(path, ms, ls)) return {};
  return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}
