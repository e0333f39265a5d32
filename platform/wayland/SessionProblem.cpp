/*
 * Joins the missing names with commas into one of two translated sentences, chosen by whether the
 * desktop list includes GNOME.
 */
#include "platform/wayland/SessionProblem.h"

#include <QCoreApplication>

QString WaylandProblemText(const QStringList& missing, const QString& currentDesktop) {
  bool gnome = false;
  // Whole entries are compared, in any case: "ubuntu:GNOME" matches by its second entry,
  // "GNOME-Classic" alone does not, and an empty list gives the general sentence.
  for (const QString& desktop : currentDesktop.split(u':', Qt::SkipEmptyParts))
    gnome = gnome || desktop.trimmed().compare(QStringLiteral("GNOME"), Qt::CaseInsensitive) == 0;
  const QString names = missing.join(QStringLiteral(", "));
  if (gnome)
    return QCoreApplication::translate("RealPlatform", "이 Wayland 세션에서는 클립보드 기록과 단축키에 필요한 기능이 없습니다: %1. GNOME은 확장 없이 이 기능을 제공하지 않습니다.")
        .arg(names);
  return QCoreApplication::translate("RealPlatform", "이 Wayland 세션에서는 클립보드 기록과 단축키에 필요한 기능이 없습니다: %1.")
      .arg(names);
}
