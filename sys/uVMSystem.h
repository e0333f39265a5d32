#pragma once
// System routines shared by the whole program.
#include <QByteArray>
#include <QString>
#include <QUuid>

inline constexpr int CSIDL_APPDATA = 0x1A;

// The folder with the given shell number, ending in "/".
QString GetSpecialFolder(int folder);
// The same, asked of system instead of the installed platform.
class ISystemInfo;
QString GetSpecialFolder(ISystemInfo& system, int folder);
// Appends the path separator "/" unless the text already ends with it; "" gives "/".
QString AddTrailingBackslash(const QString& text);
// 32 upper-case hex digits: first field, second, third, then the eight final bytes.
QString GUIDToHex(const QUuid& guid);
QString NewGUIDHex();
// A new GUID's hex form followed by the millisecond tick count in decimal.
QString CreateUniqueName();
// False for an empty text; otherwise true when the count of bytes >= 0x80 is even.
bool IsDoubleByteBalanced(const QByteArray& text);
// Cuts a display text longer than length to length - adjustment characters
// (one fewer when the multibyte form is not balanced) and appends "...".
QString TruncateText(const QString& text, int length, int adjustment);
// Text from UTF-8 (or the locale's charset, UTF-8 on Linux) that keeps a
// leading U+FEFF: Qt's plain conversions take it for a byte-order mark and
// drop it, and a clip must keep every character it was given.
QString TextFromUtf8(QByteArrayView bytes);
QString TextFromLocal8Bit(QByteArrayView bytes);
// The executable's file version as "a.b.c.d", or "" when it has none.
QString GetFileVersionText(const QString& path);
