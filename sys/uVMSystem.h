#pragma once
// System routines shared by the whole program.
#include <QByteArray>
#include <QString>
#include <QUuid>

inline constexpr int CSIDL_APPDATA = 0x1A;

QString GetSpecialFolder(int folder);
QString AddTrailingBackslash(const QString& text);
QString GUIDToHex(const QUuid& guid);
QString NewGUIDHex();
QString CreateUniqueName();
bool IsDoubleByteBalanced(const QByteArray& text);
QString TruncateText(const QString& text, int length, int adjustment);
QString GetFileVersionText(const QString& path);
