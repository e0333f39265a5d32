// What a start says before the toolkit opens a display.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/StartChecks.h"

namespace {

TEST(StartChecks, AStartWithoutADisplayGetsOneLineNamingWhatIsMissing) {
  const struct {
    const char* Name;
    std::map<std::string, QString> Env;
    bool X11Opens;
    const char* LineStart;  // empty: the start goes on
  } cases[] = {
      {"nothing set", {}, true, "pavlon: no display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"},
      {"an X display that answers", {{"DISPLAY", ":0"}}, true, ""},
      {"an X display that does not answer", {{"DISPLAY", ":9"}}, false,
       "pavlon: cannot open the X11 display \":9\" (DISPLAY)"},
      {"Wayland alone", {{"WAYLAND_DISPLAY", "wayland-0"}}, false, ""},
      {"Wayland beside a dead X display (Wayland is tried)", {{"DISPLAY", ":9"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false,
       ""},
      {"xcb asked for, no DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true,
       "pavlon: no X11 display: DISPLAY is not set"},
      {"xcb asked for, a dead X display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9"}, {"WAYLAND_DISPLAY", "w"}},
       false, "pavlon: cannot open the X11 display \":9\""},
      {"the offscreen platform needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, false, ""},
      {"wayland asked for is the toolkit's to open", {{"QT_QPA_PLATFORM", "wayland"}}, false, ""},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const QString line = MissingDisplayLine(
        [&](const char* name) {
          const auto it = c.Env.find(name);
          return it == c.Env.end() ? QString() : it->second;
        },
        [&] {
          ++asked;
          return c.X11Opens;
        });
    const QString start = QString::fromUtf8(c.LineStart);
    EXPECT_EQ(line.left(start.size()), start) << c.Name << ": " << line.toStdString();
    EXPECT_EQ(line.isEmpty(), *c.LineStart == '\0') << c.Name;
    EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << c.Name;
    // The X server is asked only when X11 is the display that would be used.
    EXPECT_LE(asked, 1) << c.Name;
    if (c.Env.count("WAYLAND_DISPLAY") && !c.Env.count("QT_QPA_PLATFORM")) {
      EXPECT_EQ(asked, 0) << c.Name;
    }
  }
}

}  // namespace
