#include "store/umgrIni.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ISystemInfo.h"
#include "platform/Platform.h"
#include "sys/uVMSystem.h"

// Placeholder: reads give the defaults until the settings store lands.
class TProfileFile {};

namespace {
TINIManager* g_iniManager = nullptr;
}

QString TINIManager::GetDataFolder() {
  const QString exe = QFileInfo(GetPlatform().System->ExecutablePath()).fileName();
  const int dot = exe.lastIndexOf(QLatin1Char('.'));
  QString base = exe;
  if (dot >= 0) base.remove(exe.mid(dot), Qt::CaseSensitive);
  const QString folder = AddTrailingBackslash(GetSpecialFolder(CSIDL_APPDATA) + base);
  if (!QDir(folder).exists()) {
    QDir().mkpath(folder);
    chmod(QFile::encodeName(folder).constData(), 0700);
  }
  return folder;
}

TINIManager::TINIManager(const QString&) {}
TINIManager::~TINIManager() = default;

int TINIManager::ReadShortCutSetting(int selector) {
  switch (selector) {
    case 0: return 24643;
    case 1: return 24664;
    case 2: return 24662;
    default: return -1;
  }
}
void TINIManager::WriteShortCutSetting(int, int) {}
bool TINIManager::ReadBoolSetting(int selector) { return selector == 2; }
void TINIManager::WriteBoolSetting(int, bool) {}
bool TINIManager::IsAutoStart() { return false; }
void TINIManager::SetAutoStart(bool) {}

TINIManager* GetINIManager() {
  if (!g_iniManager) g_iniManager = new TINIManager(TINIManager::GetDataFolder() + QStringLiteral("config.ini"));
  return g_iniManager;
}

void FreeINIManager() {
  delete g_iniManager;
  g_iniManager = nullptr;
}
