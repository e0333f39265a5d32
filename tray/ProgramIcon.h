#pragma once
// The program's own icon (a clipboard with a written sheet), drawn at the
// sizes trays, window lists and dialogs ask for. data/pavlon.svg is the same
// picture for the desktop entry.
#include <QColor>
#include <QIcon>
#include <QImage>

QIcon ProgramIcon();
inline const QColor ArmedBadgeColour(0xF2, 0x8C, 0x28);
// The picture with an orange badge: a capture waits for the clipboard.
QIcon ArmedProgramIcon();
QImage ArmedProgramIconImage(int size);
// One rendering of the picture, size x size pixels.
QImage ProgramIconImage(int size);
