#pragma once
// The settings in config.ini and the start at logon.
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

#include "store/HistorySettings.h"

class TProfileFile;

class ISystemInfo;

class TINIManager {
public:
  explicit TINIManager(const QString& fileName);
  ~TINIManager();

  // The per-user data folder, ending in "/"; created when missing.
  static QString GetDataFolder();
  // The same folder's name, with nothing made or changed on disk.
  static QString DataFolderPath();
  static QString DataFolderPath(ISystemInfo& system);

  int ReadShortCutSetting(int selector);
  // False when the value could not be written (the file stays as it was);
  // LastWriteError() then says why.
  bool WriteShortCutSetting(int selector, int value);
  bool ReadBoolSetting(int selector);
  bool WriteBoolSetting(int selector, bool value);
  QString LastWriteError() const { return FLastWriteError; }
  // [Pavlon] MaxClipMB: the largest clipboard captured, in MiB; 256 when
  // missing, not a number or below 1.
  int ReadMaxClipMB();
  // The "name=keys" lines of the [Keys] section, in file order: programs
  // with copy and paste keys of their own. None when unreadable.
  QList<QPair<QString, QString>> ReadProgramKeyLines();
  // [History]: the defaults (history off) when the section is missing or
  // the file cannot be read. A write that fails leaves the file as it was
  // and returns false; LastWriteError() then says why.
  THistorySettings ReadHistorySettings();
  bool WriteHistorySettings(const THistorySettings& settings);
  QString FileName() const;
  bool IsAutoStart();
  bool SetAutoStart(bool on);

private:
  std::unique_ptr<TProfileFile> FIniFile;
  QString FLastWriteError;
};

TINIManager* GetINIManager();
void FreeINIManager();
