#pragma once
// The application's title ("Pavlon", later with its version), which the About
// box, the tray and the boxes show. Kept apart from Qt's display name: on X11
// Qt appends that name to the caption of every window.
#include <QString>

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
