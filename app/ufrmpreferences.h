#pragma once
// The preferences dialog: the three global shortcuts, the tray balloons and
// the start at logon, read from and written to the settings store.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/toolkit/HotKey.h"
#include "store/HistorySettings.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialog reads and writes. The program's own goes to the settings
// store and the main manager; a test may give another.
class IPrefsSettings {
public:
  virtual ~IPrefsSettings() = default;
  virtual int ReadShortCutSetting(int selector) = 0;
  // False when the value could not be stored (a full disk, a read-only
  // folder); LastWriteError() then names the file or the reason.
  virtual bool WriteShortCutSetting(int selector, int value) = 0;
  virtual bool ReadBoolSetting(int selector) = 0;
  virtual bool WriteBoolSetting(int selector, bool value) = 0;
  virtual QString LastWriteError() { return {}; }
  virtual void ReRegisterGlobalHotKeys() = 0;
  // The [History] section.
  virtual THistorySettings ReadHistorySettings() { return {}; }
  virtual bool WriteHistorySettings(const THistorySettings&) { return true; }
  // [Sync] Folder of config.ini; empty: no sync.
  virtual QString ReadSyncFolder() { return {}; }
  virtual void WriteSyncFolder(const QString& /*folder*/) {}
};

class TfrmPrefrences : public QDialog {
  Q_OBJECT
public:
  // settings: nullptr for the program's settings store.
  explicit TfrmPrefrences(QWidget* owner = nullptr, IPrefsSettings* settings = nullptr);
  ~TfrmPrefrences() override;

  void FormCreate();
  int Localize();
  void btnDefaultClick();
  // Stores the values and closes. When a value cannot be stored, the ones
  // already stored get their former values back, an error box says so, and
  // the dialog stays open with what was entered.
  void btnSaveClick();
  void btnCancelClick();
  // The selector of the stored shortcut that equals the control's value
  // (other than its own), or -1.
  int CheckDuplicateKey(int selector, THotKey* control);
  // The close box and Escape end the dialog as Cancel does.
  void reject() override;
  // Checked before anything is saved: Ctrl+C, Ctrl+X, Ctrl+V and keys that
  // would be taken from typing are refused (the control gets the stored
  // value back), and so is a changed value that a clip uses. True when the
  // control's value may be saved.
  bool CheckShortCutRules(int selector, THotKey* control);

  // Refuses (with its box) a shortcut some clip uses: 0 when none does.
  // Set by the main window to its clip list's check; unset, nothing is refused.
  std::function<int8_t(int value)> CheckClipShortCut;
  // Told after a save, which may have switched the history on or off.
  std::function<void()> HistorySaved;

  QGroupBox* gbShortCut;
  QLabel* lblCopy;
  THotKey* hkCopy;
  QLabel* lblCut;
  THotKey* hkCut;
  QLabel* lblPaste;
  THotKey* hkPaste;
  QGroupBox* gbTray;
  QCheckBox* chkShowBalloon;
  QGroupBox* gbAutomaticallyStart;
  QCheckBox* chkAutomaticallyStart;
  QGroupBox* gbHistory;
  QCheckBox* chkHistory;
  QLabel* lblHistoryLimit;
  QSpinBox* seHistoryLimit;
  QLabel* lblHistoryIgnore;
  QLineEdit* edHistoryIgnore;
  QGroupBox* gbSync;
  QLineEdit* edSyncFolder;
  QPushButton* btnSyncFolder;
  // Opens the folder chooser (a test may answer in its place).
  std::function<QString(const QString& current)> ChooseSyncFolder;
  void btnSyncFolderClick();
  QPushButton* btnDefault;
  QPushButton* btnSave;
  QPushButton* btnCancel;

  // The history group's controls from settings, and back.
  void ShowHistorySettings(const THistorySettings& settings);
  THistorySettings ShownHistorySettings() const;

private:
  // The error box of a Save that could not be stored.
  void SaveFailed(const QString& error);

  IPrefsSettings* FSettings;
  IPrefsSettings* FOwnSettings = nullptr;
};
