#pragma once
// The program's own icon (a clipboard with a written sheet), drawn at the
// sizes trays, window lists and dialogs ask for. data/pavlon.svg is the same
// picture for the desktop entry.
#include <QIcon>
#include <QImage>

QIcon ProgramIcon();
// One rendering of the picture, size x size pixels.
QImage ProgramIconImage(int size);
