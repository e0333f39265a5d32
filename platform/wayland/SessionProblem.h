#pragma once
// The sentence that tells the user what a Wayland session lacks for Pavlon.
#include <QString>
#include <QStringList>

// missing: the names of what the compositor does not offer; currentDesktop:
// $XDG_CURRENT_DESKTOP. Only GNOME's sentence speaks of GNOME, which offers
// none of it without an extension.
QString WaylandProblemText(const QStringList& missing, const QString& currentDesktop);
