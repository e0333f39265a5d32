/*
 * Looks up the data folder and the autostart entry under controlled environment variables and
 * compares the resulting paths. Each table row sets or unsets the XDG variable and HOME through
 * scoped objects, which must stay alive during the lookup and restore the process environment
 * before the next row. Where no usable HOME exists, the expected path is built from the user
 * database instead of a fixed string.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/ISystemInfo.h"
#include "platform/posix/SystemInfo.h"
#include "platform/posix/XdgAutoStart.h"

namespace {

// Sets or unsets an environment variable for one scope.
class TEnv {
public:
  // The old state is read in the initialisers, before the body changes the variable. qgetenv gives
  // an empty array for an unset variable as well as an empty one, so had_ tells the destructor
  // which of the two to restore.
  TEnv(const char* name, std::optional<QByteArray> value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    if (value) qputenv(name, *value);
    else qunsetenv(name);
  }
  ~TEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  QByteArray old_;
  bool had_;
};

QString UserDatabaseHome() {
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

struct TPathCase {
  const char* Name;
  std::optional<QByteArray> Xdg;
  std::optional<QByteArray> Home;
  QString Expected;  // empty: the user database's home folder + Tail
};

// A relative XDG folder is ignored, and a missing or relative $HOME falls
// back to the user database, never to a folder relative to the working one.
TEST(XdgPaths, DataHomeAndAutostartEntryFollowTheBaseDirectoryRules) {
  const TPathCase data[] = {
      {"absolute XDG_DATA_HOME", QByteArray("/x/data"), QByteArray("/h"), QStringLiteral("/x/data")},
      {"relative XDG_DATA_HOME", QByteArray("rel/data"), QByteArray("/h"), QStringLiteral("/h/.local/share")},
      {"empty XDG_DATA_HOME", QByteArray(""), QByteArray("/h"), QStringLiteral("/h/.local/share")},
      {"no XDG_DATA_HOME", std::nullopt, QByteArray("/h"), QStringLiteral("/h/.local/share")},
      {"no HOME", std::nullopt, std::nullopt, QString()},
      {"relative HOME", std::nullopt, QByteArray("relhome"), QString()},
  };
  // One object serves every row, so the lookup has to read the environment at each call; a path
  // remembered from the first row would fail the second.
  const auto system = CreatePosixSystemInfo();
  for (const TPathCase& c : data) {
    SCOPED_TRACE(c.Name);
    TEnv xdg("XDG_DATA_HOME", c.Xdg), home("HOME", c.Home);
    const QString expected = c.Expected.isEmpty() ? UserDatabaseHome() + QStringLiteral("/.local/share") : c.Expected;
    EXPECT_EQ(system->SpecialFolderPath(0x1A), expected);
    EXPECT_EQ(system->SpecialFolderPath(0x05), QString()) << "only the application data folder is known";
  }

  const TPathCase config[] = {
      {"absolute XDG_CONFIG_HOME", QByteArray("/x/config"), QByteArray("/h"), QStringLiteral("/x/config")},
      {"relative XDG_CONFIG_HOME", QByteArray("rel/config"), QByteArray("/h"), QStringLiteral("/h/.config")},
      {"no XDG_CONFIG_HOME", std::nullopt, QByteArray("/h"), QStringLiteral("/h/.config")},
  };
  for (const TPathCase& c : config) {
    SCOPED_TRACE(c.Name);
    TEnv xdg("XDG_CONFIG_HOME", c.Xdg), home("HOME", c.Home);
    EXPECT_EQ(XdgAutoStartEntryPath(), c.Expected + QStringLiteral("/autostart/pavlon.desktop"));
  }
}
}  // namespace
