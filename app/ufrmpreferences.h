#pragma once
// The preferences dialog: the three global shortcuts, the tray balloons and
// the start at logon, read from and written to the settings store.
#include <QDialog>

#include "platform/toolkit/HotKey.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

// What the dialog reads and writes. The program's own goes to the settings
// store and the main manager; a test may give another.
class IPrefsSettings {
public:
  virtual ~IPrefsSettings() = default;
  virtual int ReadShortCutSetting(int selector) = 0;
  virtual void WriteShortCutSetting(int selector, int value) = 0;
  virtual bool ReadBoolSetting(int selector) = 0;
  virtual void WriteBoolSetting(int selector, bool value) = 0;
  virtual void ReRegisterGlobalHotKeys() = 0;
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
  void btnSaveClick();
  void btnCancelClick();
  // The selector of the stored shortcut that equals the control's value
  // (other than its own), or -1.
  int CheckDuplicateKey(int selector, THotKey* control);
  // The close box and Escape end the dialog as Cancel does.
  void reject() override;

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
  QPushButton* btnDefault;
  QPushButton* btnSave;
  QPushButton* btnCancel;

private:
  IPrefsSettings* FSettings;
  IPrefsSettings* FOwnSettings = nullptr;
};
