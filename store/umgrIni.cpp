/*
 * Keeps the program's settings in config.ini inside a per-user data folder and switches the start
 * at logon through the platform layer. Reads turn an exception into a fallback value; the Write
 * methods clear FLastWriteError, try the write, and on failure leave a text there for the caller.
 * GetINIManager builds the one shared manager on first use, which also creates the folder and
 * narrows its permissions, and it lives until FreeINIManager.
 */
#include "store/umgrIni.h"


#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "diag/OperationLog.h"
#include "platform/IAutoStart.h"
#include "platform/ISystemInfo.h"
#include "platform/Platform.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/ProfileFile.h"
#include "platform/posix/XdgAutoStart.h"
#include "sys/uVMSystem.h"

namespace {
TINIManager* g_iniManager = nullptr;
}

QString TINIManager::DataFolderPath() { return DataFolderPath(*GetPlatform().System); }

QString TINIManager::DataFolderPath(ISystemInfo& system) {
  // Only the last extension goes: "pavlon.v2.v2" keeps its folder "pavlon.v2".
  const QString base = QFileInfo(system.ExecutablePath()).completeBaseName();
  return AddTrailingBackslash(GetSpecialFolder(system, CSIDL_APPDATA) + base);
}

QString TINIManager::GetDataFolder() {
  const QString folder = DataFolderPath();
  MakePrivateFolder(folder);  // a failure shows in the file operations that follow
  // The folder holds everything a user copied: closed to others even when it
  // was made open (by hand, by an older version, by a restored backup).
  struct stat st {};
  const QByteArray path = QFile::encodeName(folder);
  // Acts only on a directory this user owns that grants something to group or others. For mode
  // 0755, 0755 & 077 is 055, so it becomes 0755 & 0700 = 0700; a folder already at 0700 is neither
  // changed nor logged.
  if (lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) != 0 &&
      chmod(path.constData(), st.st_mode & 0700) == 0)
    WriteLog(0, 0, QCoreApplication::translate("umgrIni", "데이터 폴더 %1 를 다른 사용자가 읽을 수 없게 하였습니다 (%2 → 0700).")
                       .arg(folder, QString::number(st.st_mode & 0777, 8)));
  return folder;
}

namespace {
const QString kSection = QStringLiteral("Pavlon");
constexpr int kDefaultMaxClipMB = 256;

// Key and default of each global shortcut, by selector (0 copy, 1 cut, 2 paste).
struct TShortCutKey {
  const char* Key;
  int32_t Default;
};
// The selector is the index into this table, so the order must stay, and the bounds checks in the
// shortcut methods must follow its size.
constexpr TShortCutKey kShortCutKeys[3] = {{"ShortCutCopy", 24643}, {"ShortCutCut", 24664}, {"ShortCutPaste", 24662}};
}  // namespace

TINIManager::TINIManager(const QString& fileName) : FIniFile(std::make_unique<TProfileFile>(fileName)) {}
// Defined here, where TProfileFile is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TINIManager::~TINIManager() = default;

// The settings never raise and never log: a failure reads as the default (or
// -1 / false where the file cannot be read at all) and a failed write leaves
// the file as it was.
int TINIManager::ReadShortCutSetting(int selector) {
  try {
    if (selector < 0 || selector > 2) return -1;
    const TShortCutKey& k = kShortCutKeys[selector];
    return FIniFile->ReadInteger(kSection, QString::fromLatin1(k.Key), k.Default);
  } catch (...) {
    return -1;
  }
}

bool TINIManager::WriteShortCutSetting(int selector, int value) {
  FLastWriteError.clear();
  try {
    // An unknown selector writes nothing and still counts as success.
    if (selector < 0 || selector > 2) return true;
    FIniFile->WriteInteger(kSection, QString::fromLatin1(kShortCutKeys[selector].Key), value);
    return true;
  } catch (const EProfileError& e) {
    FLastWriteError = e.Message;
  } catch (...) {
    // Other exceptions carry no message this code can read, so the file's name stands in for the
    // reason.
    FLastWriteError = FIniFile->FileName();
  }
  return false;
}

int TINIManager::ReadMaxClipMB() {
  try {
    const int mb = FIniFile->ReadInteger(kSection, QStringLiteral("MaxClipMB"), kDefaultMaxClipMB);
    // Zero or a negative number gives 256, not the nearest allowed value; no upper bound is
    // applied here.
    return mb >= 1 ? mb : kDefaultMaxClipMB;
  } catch (...) {
    return kDefaultMaxClipMB;
  }
}

bool TINIManager::ReadBoolSetting(int selector) {
  try {
    switch (selector) {
      // Selector 0 is not kept in config.ini: the platform's autostart state is the setting.
      // Selector 1 has no case and reads as false.
      case 0: return IsAutoStart();
      case 2: return FIniFile->ReadBool(kSection, QStringLiteral("ShowBalloon"), true);
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

bool TINIManager::WriteBoolSetting(int selector, bool value) {
  FLastWriteError.clear();
  try {
    switch (selector) {
      // Returns directly because SetAutoStart catches its own exceptions and fills FLastWriteError
      // itself.
      case 0: return SetAutoStart(value);
      case 2: FIniFile->WriteBool(kSection, QStringLiteral("ShowBalloon"), value); break;
      default: break;
    }
    return true;
  } catch (const EProfileError& e) {
    FLastWriteError = e.Message;
  } catch (...) {
    FLastWriteError = FIniFile->FileName();
  }
  return false;
}

QList<QPair<QString, QString>> TINIManager::ReadProgramKeyLines() {
  try {
    return FIniFile->ReadSection(QStringLiteral("Keys"));
  } catch (...) {
    return {};
  }
}

THistorySettings TINIManager::ReadHistorySettings() {
  THistorySettings settings;
  try {
    const QString section = QStringLiteral("History");
    settings.Enabled = FIniFile->ReadBool(section, QStringLiteral("Enabled"), false);
    settings.Limit = THistorySettings::ClampLimit(
        FIniFile->ReadInteger(section, QStringLiteral("Limit"), THistorySettings::kDefaultLimit));
    // An empty Ignore is the user's choice; only a missing one gives the defaults.
    if (const auto ignore = FIniFile->Find(section, QStringLiteral("Ignore")))
      settings.Ignore = THistorySettings::ParseIgnore(*ignore);
  } catch (...) {
    // Fresh defaults rather than settings, which may already hold some values from before the
    // throw.
    return THistorySettings();
  }
  return settings;
}

bool TINIManager::WriteHistorySettings(const THistorySettings& settings) {
  FLastWriteError.clear();
  try {
    const QString section = QStringLiteral("History");
    FIniFile->WriteBool(section, QStringLiteral("Enabled"), settings.Enabled);
    // Clamped here as well as on reading, so a limit out of range does not reach the file.
    FIniFile->WriteInteger(section, QStringLiteral("Limit"), THistorySettings::ClampLimit(settings.Limit));
    FIniFile->WriteString(section, QStringLiteral("Ignore"), THistorySettings::IgnoreText(settings.Ignore));
    return true;
  } catch (const EProfileError& e) {
    FLastWriteError = e.Message;
  } catch (...) {
    FLastWriteError = FIniFile->FileName();
  }
  return false;
}

QString TINIManager::FileName() const { return FIniFile->FileName(); }

bool TINIManager::IsAutoStart() {
  try {
    return GetPlatform().AutoStart->IsEnabled();
  } catch (...) {
    return false;
  }
}

// Turning it off succeeds when no entry is enabled or when Disable removes it. An exception leaves
// done false, so it ends like an ordinary refusal, with the entry's path as the error text.
bool TINIManager::SetAutoStart(bool on) {
  bool done = false;
  try {
    IAutoStart& autoStart = *GetPlatform().AutoStart;
    // Off and no entry: nothing to remove.
    done = on ? autoStart.Enable(GetPlatform().System->ExecutablePath(), QStringLiteral("Tray"))
              : (!autoStart.IsEnabled() || autoStart.Disable());
  } catch (...) {
  }
  if (!done) FLastWriteError = XdgAutoStartEntryPath();
  return done;
}

TINIManager* GetINIManager() {
  // The data folder is resolved once, when the manager is made; later calls return the same
  // object.
  if (!g_iniManager) g_iniManager = new TINIManager(TINIManager::GetDataFolder() + QStringLiteral("config.ini"));
  return g_iniManager;
}

void FreeINIManager() {
  delete g_iniManager;
  // Cleared so that a later GetINIManager makes a new manager; pointers handed out before are
  // dangling from here on.
  g_iniManager = nullptr;
}
