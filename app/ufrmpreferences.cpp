/*
 * Lets the user edit the three global shortcuts, the tray balloon, automatic start, the history
 * and the sync folder in a fixed-size dialog. The constructor builds the controls by hand and ends
 * in FormCreate(), which fills them through IPrefsSettings; a TStoreSettings over the INI and main
 * managers stands in when the caller passes none. Edits live only in the controls until Save,
 * which checks the shortcuts, writes the settings one after another, and then has the hotkeys
 * registered again. A write that reports failure leads to the undo step in btnSaveClick() and
 * leaves the dialog open.
 */
#include "app/ufrmpreferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>

#include "app/umgrMain.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "diag/OperationLog.h"
#include "platform/posix/ProfileFile.h"
#include "store/SyncFolder.h"
#include "store/umgrIni.h"

namespace {

// Forwards each call to the manager fetched at that moment, so it holds no state of its own.
class TStoreSettings : public IPrefsSettings {
public:
  int ReadShortCutSetting(int selector) override { return GetINIManager()->ReadShortCutSetting(selector); }
  bool WriteShortCutSetting(int selector, int value) override {
    return GetINIManager()->WriteShortCutSetting(selector, value);
  }
  bool ReadBoolSetting(int selector) override { return GetINIManager()->ReadBoolSetting(selector); }
  bool WriteBoolSetting(int selector, bool value) override { return GetINIManager()->WriteBoolSetting(selector, value); }
  QString LastWriteError() override { return GetINIManager()->LastWriteError(); }
  void ReRegisterGlobalHotKeys() override { GetMainManager()->ReRegisterGlobalHotKeys(); }
  THistorySettings ReadHistorySettings() override { return GetINIManager()->ReadHistorySettings(); }
  bool WriteHistorySettings(const THistorySettings& settings) override {
    return GetINIManager()->WriteHistorySettings(settings);
  }
  // The sync folder does not go through the INI manager's own methods: a TProfileFile is opened on
  // the same file name for each read and each write.
  QString ReadSyncFolder() override { return ReadSyncFolderSetting(TProfileFile(GetINIManager()->FileName())); }
  void WriteSyncFolder(const QString& folder) override {
    TProfileFile ini(GetINIManager()->FileName());
    WriteSyncFolderSetting(ini, folder);
  }
};

// The ignored programs are one line of names; a line break or another
// control character would end the config.ini line.
constexpr int kMaxIgnoreLength = 4096;

// Each value is the Ctrl+Shift bits plus the key's character code: 24643 = 24576 + 67, and 67 is
// 'C'. In the same way 88 gives 'X' and 86 gives 'V'.
constexpr TShortCut kDefaultCopy = 24643;   // Ctrl+Shift+C
constexpr TShortCut kDefaultCut = 24664;    // Ctrl+Shift+X
constexpr TShortCut kDefaultPaste = 24662;  // Ctrl+Shift+V

// The program's main window, which the dialog is centred on.
QWidget* MainForm() {
  // Takes the first QMainWindow among the top-level windows; with none, the null result sends the
  // constructor to the screen's area instead.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

}  // namespace

// A settings object passed in stays the caller's and must outlive the dialog, as every later read
// and write goes through FSettings. Only the one made here is also kept in FOwnSettings, for the
// destructor to delete.
TfrmPrefrences::TfrmPrefrences(QWidget* owner, IPrefsSettings* settings) : QDialog(owner) {
  if (!settings) settings = FOwnSettings = new TStoreSettings();
  FSettings = settings;

  setWindowTitle(QCoreApplication::translate("ufrmpreferences", "Prefrences"));
  QFont f(QStringLiteral("굴림"));  // i18n: not a text
  // Sized in pixels like the fixed geometry below, so the text keeps its proportion to the control
  // boxes.
  f.setPixelSize(12);
  setFont(f);
  // A fixed dialog border: no sizing, no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The history group stands beside the first column.
  setFixedSize(460, 267);

  // Created in the order of the focus chain.
  gbShortCut = new QGroupBox(QStringLiteral("ShortCut"), this);
  // Geometry is relative to the parent widget. The first column spans x 0 to 228 and the history
  // group starts at 232, which with its width of 228 reaches the dialog's 460.
  gbShortCut->setGeometry(0, 4, 228, 93);
  lblCopy = new QLabel(QStringLiteral("Copy"), gbShortCut);
  lblCopy->move(16, 20);
  hkCopy = new THotKey(gbShortCut);
  hkCopy->setGeometry(68, 16, 145, 19);
  lblCut = new QLabel(QStringLiteral("Cut"), gbShortCut);
  lblCut->move(16, 44);
  hkCut = new THotKey(gbShortCut);
  hkCut->setGeometry(68, 40, 145, 19);
  lblPaste = new QLabel(QStringLiteral("Paste"), gbShortCut);
  lblPaste->move(16, 68);
  hkPaste = new THotKey(gbShortCut);
  hkPaste->setGeometry(68, 64, 145, 19);

  gbTray = new QGroupBox(QStringLiteral("Tray"), this);
  gbTray->setGeometry(0, 100, 228, 41);
  chkShowBalloon = new QCheckBox(QStringLiteral("Show Balloon"), gbTray);
  chkShowBalloon->setGeometry(12, 16, 209, 17);

  gbAutomaticallyStart = new QGroupBox(QStringLiteral("Automatically Start"), this);
  gbAutomaticallyStart->setGeometry(0, 148, 228, 41);
  chkAutomaticallyStart = new QCheckBox(QStringLiteral("Automatically Start"), gbAutomaticallyStart);
  chkAutomaticallyStart->setGeometry(12, 16, 209, 17);

  gbSync = new QGroupBox(QStringLiteral("Sync"), this);
  gbSync->setGeometry(0, 192, 228, 45);
  edSyncFolder = new QLineEdit(gbSync);
  edSyncFolder->setGeometry(12, 17, 150, 21);
  btnSyncFolder = new QPushButton(QStringLiteral("Browse..."), gbSync);
  btnSyncFolder->setGeometry(166, 16, 55, 23);

  // The captions given in the constructor last only until Localize() replaces them at the end of
  // FormCreate().
  btnDefault = new QPushButton(QStringLiteral("Default"), this);
  btnDefault->setGeometry(3, 240, 75, 25);
  btnSave = new QPushButton(QStringLiteral("Save"), this);
  btnSave->setGeometry(77, 240, 75, 25);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setGeometry(151, 240, 75, 25);
  // After the buttons in the focus chain, which keeps the first column's order.
  gbHistory = new QGroupBox(QStringLiteral("History"), this);
  gbHistory->setGeometry(232, 4, 228, 185);
  chkHistory = new QCheckBox(QStringLiteral("Keep every copy"), gbHistory);
  chkHistory->setGeometry(12, 16, 209, 17);
  lblHistoryLimit = new QLabel(QStringLiteral("Limit"), gbHistory);
  lblHistoryLimit->move(16, 44);
  seHistoryLimit = new QSpinBox(gbHistory);
  seHistoryLimit->setGeometry(132, 40, 81, 19);
  // The spin box holds typed values and setValue() to this range, so the limit read back at Save
  // is always within it.
  seHistoryLimit->setRange(THistorySettings::kMinLimit, THistorySettings::kMaxLimit);
  lblHistoryIgnore = new QLabel(QStringLiteral("Ignore"), gbHistory);
  lblHistoryIgnore->move(16, 68);
  edHistoryIgnore = new QLineEdit(gbHistory);
  edHistoryIgnore->setGeometry(12, 86, 204, 19);
  edHistoryIgnore->setMaxLength(kMaxIgnoreLength);
  // The validator stops control characters that are typed or pasted; setText() passes it by,
  // though the length limit cuts there too. An empty line is accepted.
  edHistoryIgnore->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\x00-\\x1f\\x7f]*")), edHistoryIgnore));

  // No button answers Enter: in a hot-key entry it ends the entry's edit.
  for (QPushButton* b : {btnDefault, btnSave, btnCancel, btnSyncFolder}) b->setAutoDefault(false);
  connect(btnSyncFolder, &QPushButton::clicked, this, &TfrmPrefrences::btnSyncFolderClick);
  // A replaceable callable, so the folder can be chosen without the system dialog. The title is
  // read at the click, by which time it is translated. Cancelling yields an empty string.
  ChooseSyncFolder = [this](const QString& current) {
    return QFileDialog::getExistingDirectory(this, gbSync->title(), current);
  };

  connect(btnDefault, &QPushButton::clicked, this, &TfrmPrefrences::btnDefaultClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmPrefrences::btnSaveClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmPrefrences::btnCancelClick);

  // Centres on the owner, else the main window, else the available screen. For a main frame at
  // (100, 100) of 800 x 600 the centre is (499, 399); less 230 and 133, the dialog goes to (269,
  // 266). Without a valid area it is not moved.
  const QWidget* main = owner ? owner : MainForm();
  const QRect area = main ? main->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));

  // Must stay last: it writes to the controls created above.
  FormCreate();
}

TfrmPrefrences::~TfrmPrefrences() { delete FOwnSettings; }

// Shortcuts and switches are numbered separately: shortcut 0 is copy, 1 cut and 2 paste, while
// switch 0 is automatic start and 2 the balloon. btnSaveClick() must use the same numbers.
void TfrmPrefrences::FormCreate() {
  hkCopy->SetHotKey(static_cast<TShortCut>(FSettings->ReadShortCutSetting(0)));
  hkCut->SetHotKey(static_cast<TShortCut>(FSettings->ReadShortCutSetting(1)));
  hkPaste->SetHotKey(static_cast<TShortCut>(FSettings->ReadShortCutSetting(2)));
  chkShowBalloon->setChecked(FSettings->ReadBoolSetting(2));
  chkAutomaticallyStart->setChecked(FSettings->ReadBoolSetting(0));
  ShowHistorySettings(FSettings->ReadHistorySettings());
  edSyncFolder->setText(FSettings->ReadSyncFolder());
  Localize();
}

// The Korean source texts are the translation keys, so changing one here loses its translations
// until the catalogue follows. Returns 0, or -22 when something threw; captions set before the
// throw stay.
int TfrmPrefrences::Localize() {
  try {
    gbShortCut->setTitle(QCoreApplication::translate("ufrmpreferences", "단축키 설정"));
    lblCopy->setText(QCoreApplication::translate("ufrmpreferences", "복사하기"));
    lblCut->setText(QCoreApplication::translate("ufrmpreferences", "잘라내기"));
    lblPaste->setText(QCoreApplication::translate("ufrmpreferences", "붙여넣기"));
    btnDefault->setText(QCoreApplication::translate("ufrmpreferences", "기본값"));
    btnSave->setText(QCoreApplication::translate("ufrmpreferences", "저장"));
    btnCancel->setText(QCoreApplication::translate("ufrmpreferences", "취소"));
    gbTray->setTitle(QCoreApplication::translate("ufrmpreferences", "트레이 설정"));
    chkShowBalloon->setText(QCoreApplication::translate("ufrmpreferences", "트레이 풍선 보이기"));
    gbAutomaticallyStart->setTitle(QCoreApplication::translate("ufrmpreferences", "자동실행"));
    chkAutomaticallyStart->setText(QCoreApplication::translate("ufrmpreferences", "윈도우 실행시 자동 실행"));
    gbHistory->setTitle(QCoreApplication::translate("ufrmpreferences", "기록"));
    chkHistory->setText(QCoreApplication::translate("ufrmpreferences", "모든 복사를 기록"));
    lblHistoryLimit->setText(QCoreApplication::translate("ufrmpreferences", "최대 개수"));
    lblHistoryIgnore->setText(QCoreApplication::translate("ufrmpreferences", "기록하지 않을 프로그램"));
    // setText() does not resize a label placed without a layout, so a longer translation would be
    // cut off.
    for (QLabel* l : {lblCopy, lblCut, lblPaste, lblHistoryLimit, lblHistoryIgnore}) l->adjustSize();
    gbSync->setTitle(QCoreApplication::translate("ufrmpreferences", "동기화 폴더"));
    btnSyncFolder->setText(QCoreApplication::translate("ufrmpreferences", "찾아보기"));
    edSyncFolder->setPlaceholderText(QCoreApplication::translate("ufrmpreferences", "비어 있으면 동기화하지 않습니다"));
  } catch (...) {
    WriteLog(2, -22, QCoreApplication::translate("ufrmpreferences", "언어 지역화 중 에러가 발생하였습니다."));
    return -22;
  }
  WriteLog(0, 0, QCoreApplication::translate("ufrmpreferences", "언어 지역화를 정상적으로 실행하였습니다."));
  return 0;
}

// Changes the controls only; nothing is stored before Save. Automatic start and the sync folder
// keep what they show.
void TfrmPrefrences::btnDefaultClick() {
  hkCopy->SetHotKey(kDefaultCopy);
  hkCut->SetHotKey(kDefaultCut);
  hkPaste->SetHotKey(kDefaultPaste);
  chkShowBalloon->setChecked(true);
  // A default-constructed THistorySettings carries the history defaults, so they are not repeated
  // here.
  ShowHistorySettings(THistorySettings());
}

void TfrmPrefrences::ShowHistorySettings(const THistorySettings& settings) {
  chkHistory->setChecked(settings.Enabled);
  seHistoryLimit->setValue(THistorySettings::ClampLimit(settings.Limit));
  edHistoryIgnore->setText(THistorySettings::IgnoreText(settings.Ignore));
}

// The reverse of ShowHistorySettings(): Save compares this result with the stored settings to tell
// whether the history was changed.
THistorySettings TfrmPrefrences::ShownHistorySettings() const {
  THistorySettings settings;
  settings.Enabled = chkHistory->isChecked();
  settings.Limit = seHistoryLimit->value();
  settings.Ignore = THistorySettings::ParseIgnore(edHistoryIgnore->text());
  return settings;
}

// Compares the entry with the stored values of the other two shortcuts, not with what their
// controls show. Returns the selector that already holds the key, or -1. If Copy and Cut are both
// set to a new key, Copy is stored first, and the check of Cut then finds it under selector 0 and
// returns 0.
int TfrmPrefrences::CheckDuplicateKey(int selector, THotKey* control) {
  const int value = control->HotKey();
  int result = -1;
  if (selector != 0 && FSettings->ReadShortCutSetting(0) == value)
    result = 0;
  else if (selector != 1 && FSettings->ReadShortCutSetting(1) == value)
    result = 1;
  else if (selector != 2 && FSettings->ReadShortCutSetting(2) == value)
    result = 2;
  if (result >= 0) {
    WriteLog(3, 0, QCoreApplication::translate("ufrmpreferences", "중복되는 키 값이 있습니다. 변경해 주시기 바랍니다."));
    control->setFocus();
  }
  return result;
}

// True when the entry may be saved. Only reads the store, so btnSaveClick() can run it for all
// three entries before the first write.
bool TfrmPrefrences::CheckShortCutRules(int selector, THotKey* control) {
  const int value = control->HotKey();
  const int stored = FSettings->ReadShortCutSetting(selector);
  // The defaults are Ctrl+Shift+C/X/V; what no global shortcut may be is
  // the editing keys themselves, which every program needs.
  const int key = value & ~scModifiers;
  // The modifiers must be Ctrl alone: Ctrl+C matches, while the default 24643 has the same key 67
  // but Shift as well, and does not.
  const bool editingKey = (value & scModifiers) == scCtrl && (key == 'C' || key == 'X' || key == 'V');
  if ((editingKey && CheckForbiddenShortCut(value) != 0) || CheckTypingShortCut(value) != 0) {
    // A key refused here is replaced by the stored one, whereas a clash with a clip's shortcut
    // below leaves the typed key in the entry.
    control->SetHotKey(static_cast<TShortCut>(stored));
    control->setFocus();
    return false;
  }
  // An unchanged shortcut is not checked against the clips again, and without the callback this
  // check is skipped.
  if (value != stored && CheckClipShortCut && CheckClipShortCut(value) != 0) {
    control->setFocus();
    return false;
  }
  return true;
}

void TfrmPrefrences::btnSaveClick() {
  // The index is the shortcut's selector, so this order must match FormCreate().
  THotKey* const controls[] = {hkCopy, hkCut, hkPaste};
  // The rules first, for all three: a refusal leaves everything unsaved.
  for (int selector = 0; selector < 3; ++selector)
    if (!CheckShortCutRules(selector, controls[selector])) return;
  // What was stored before, put back when a later write fails (a full disk
  // fails the first write already, and nothing changes).
  int formerShortCuts[3];
  for (int selector = 0; selector < 3; ++selector) formerShortCuts[selector] = FSettings->ReadShortCutSetting(selector);
  const bool formerBalloon = FSettings->ReadBoolSetting(2);
  // The argument counts the writes done before the failing one: failed(1) means Copy was stored
  // and Cut was not, so only Copy is put back. From 4 on, the balloon switch had been written too
  // and is restored with the three shortcuts.
  const auto failed = [&](int written) {
    // Fetched before the restoring writes, which could replace the last error.
    const QString error = FSettings->LastWriteError();
    for (int selector = 0; selector < written && selector < 3; ++selector)
      FSettings->WriteShortCutSetting(selector, formerShortCuts[selector]);
    if (written > 3) FSettings->WriteBoolSetting(2, formerBalloon);
    SaveFailed(error);
  };
  // Each shortcut is stored before the next is checked against the store.
  for (int selector = 0; selector < 3; ++selector) {
    if (CheckDuplicateKey(selector, controls[selector]) != -1) return;
    if (!FSettings->WriteShortCutSetting(selector, controls[selector]->HotKey())) return failed(selector);
  }
  if (!FSettings->WriteBoolSetting(2, chkShowBalloon->isChecked())) return failed(3);
  if (!FSettings->WriteBoolSetting(0, chkAutomaticallyStart->isChecked())) return failed(4);
  // config.ini gets a [History] section only once the history is changed.
  if (const THistorySettings history = ShownHistorySettings();
      history != FSettings->ReadHistorySettings() && !FSettings->WriteHistorySettings(history))
    return failed(5);
  // Trimmed first, so a line of spaces counts as empty and spaces around the path do not make it a
  // change.
  if (const QString folder = edSyncFolder->text().trimmed(); folder != FSettings->ReadSyncFolder())
    FSettings->WriteSyncFolder(folder);
  // The call carries no keys, so it comes after the new ones are stored.
  FSettings->ReRegisterGlobalHotKeys();
  // An optional callback, told after the settings are written. The early returns above skip it and
  // accept(), so the dialog stays open with the entries for another try.
  if (HistorySaved) HistorySaved();
  accept();
}

void TfrmPrefrences::SaveFailed(const QString& error) {
  WriteLog(3, -41, QCoreApplication::translate("ufrmpreferences", "설정을 저장하지 못했습니다. 저장된 설정은 그대로입니다: %1")
                       .arg(error));
}

// The qualified call is needed: the plain reject() is the override below, which calls this method,
// and the two would recurse without end.
void TfrmPrefrences::btnCancelClick() { QDialog::reject(); }

void TfrmPrefrences::btnSyncFolderClick() {
  // Only the text field changes here; the folder is stored by Save. An unset callable acts like a
  // cancelled choice.
  const QString chosen = ChooseSyncFolder ? ChooseSyncFolder(edSyncFolder->text().trimmed()) : QString();
  if (!chosen.isEmpty()) edSyncFolder->setText(chosen);  // cancelled: as it was
}

// Qt sends Esc and the window's close button here, so they take the same path as the Cancel
// button.
void TfrmPrefrences::reject() { btnCancelClick(); }
