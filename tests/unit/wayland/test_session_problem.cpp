// The box that names what a Wayland session lacks.
#include <gtest/gtest.h>

#include "platform/wayland/SessionProblem.h"

TEST(SessionProblem, OnlyGnomesBoxSpeaksOfGnome) {
  const QString kde = QStringLiteral("org_kde_kwin_fake_input (... X-KDE-Wayland-Interfaces)");
  const struct {
    const char* Desktop;
    QStringList Missing;
    bool NamesGnome;
  } cases[] = {
      {"KDE", {kde}, false},
      {"GNOME", {"zwlr_data_control_manager_v1", "sway IPC ($SWAYSOCK) / KGlobalAccel"}, true},
      {"ubuntu:GNOME", {"zwlr_data_control_manager_v1"}, true},
      {"gnome-classic:gnome", {"zwlr_data_control_manager_v1"}, true},
      {"sway", {"sway IPC ($SWAYSOCK) / KGlobalAccel"}, false},
      {"", {"wl_seat"}, false},
  };
  for (const auto& c : cases) {
    const QString text = WaylandProblemText(c.Missing, QString::fromUtf8(c.Desktop));
    EXPECT_EQ(text.contains(QStringLiteral("GNOME")), c.NamesGnome) << c.Desktop;
    for (const QString& m : c.Missing) EXPECT_TRUE(text.contains(m)) << c.Desktop << " " << m.toStdString();
  }
}
