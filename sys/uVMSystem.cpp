#include "sys/uVMSystem.h"

#include "platform/ISystemInfo.h"
#include "platform/Platform.h"

QString GetSpecialFolder(int folder) {
  return AddTrailingBackslash(GetPlatform().System->SpecialFolderPath(folder));
}

QString AddTrailingBackslash(const QString& text) {
  return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString GUIDToHex(const QUuid& guid) { return guid.toString(QUuid::Id128).toUpper(); }
QString NewGUIDHex() { return GUIDToHex(GetPlatform().System->NewGuid()); }

QString CreateUniqueName() {
  const uint32_t tick = GetPlatform().System->TickCount();
  return NewGUIDHex() + QString::number(tick);
}

bool IsDoubleByteBalanced(const QByteArray& text) {
  if (text.isEmpty()) return false;
  int high = 0;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) ++high;
  return high % 2 == 0;
}

QString TruncateText(const QString& text, int length, int adjustment) {
  if (length >= text.size()) return text;
  const int n = length - adjustment;
  QString kept = text.left(n);
  if (!IsDoubleByteBalanced(kept.toLocal8Bit())) kept = text.left(n - 1);
  return QString::fromLocal8Bit(kept.toLocal8Bit() + "...");
}

QString GetFileVersionText(const QString& path) {
  uint32_t ms = 0, ls = 0;
  if (!GetPlatform().System->ReadFileVersion(path, ms, ls)) return {};
  return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}
