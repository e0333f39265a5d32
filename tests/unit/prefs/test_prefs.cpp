// The preferences dialog's rules, driven on the dialog object itself.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <map>

#include "diag/OperationLog.h"
#include "app/ufrmpreferences.h"
#include "store/umgrIni.h"
#include "tests/support/RecordingPlatform.h"

namespace {

// The error box has to contain this text and the log line has to equal it when two of the
// shortcuts collide.
const QString kDuplicate = QStringLiteral("중복되는 키 값이 있습니다. 변경해 주시기 바랍니다.");
// A shortcut is a key code plus modifier bits. 24643 is 0x6043: 0x43 for 'C' with Ctrl (0x4000)
// and Shift (0x2000). K is 0x8000 + 75 = 32843 and J is 0x4000 + 74 = 16458, the numbers that
// appear in the expected writes.
constexpr int C = 24643, X = 24664, V = 24662, K = scAlt | 'K', J = scCtrl | 'J';

// Settings in memory; every write and the re-registration are recorded in order.
class TMemorySettings : public IPrefsSettings {
public:
  // Selectors 0, 1 and 2 are copy, cut and paste, and anything else reads as -1. A stored 0 is a
  // valid value and means no shortcut.
  int ReadShortCutSetting(int selector) override { return selector >= 0 && selector < 3 ? ShortCuts[selector] : -1; }
  bool WriteShortCutSetting(int selector, int value) override {
    // Noted before the failure check, so a write that fails still appears in Calls while the
    // stored value stays as it was. The expected strings of the failing saves rely on this.
    Calls << QStringLiteral("shortcut %1 = %2").arg(selector).arg(value);
    if (Fails()) return false;
    if (selector >= 0 && selector < 3) ShortCuts[selector] = value;
    return true;
  }
  // Selector 0 is the autostart and 2 the balloon; any other reads as false.
  bool ReadBoolSetting(int selector) override { return selector == 0 ? AutoStart : selector == 2 ? Balloon : false; }
  bool WriteBoolSetting(int selector, bool value) override {
    Calls << QStringLiteral("bool %1 = %2").arg(selector).arg(value);
    if (Fails()) return false;
    if (selector == 0) AutoStart = value;
    if (selector == 2) Balloon = value;
    return true;
  }
  // The failing saves look for this text in the error box.
  QString LastWriteError() override { return QStringLiteral("No space left on device"); }
  // A successful Save does this last, so tests take a trailing "register" as the sign that it went
  // through to its end.
  void ReRegisterGlobalHotKeys() override { Calls << QStringLiteral("register"); }
  THistorySettings ReadHistorySettings() override { return History; }
  bool WriteHistorySettings(const THistorySettings& settings) override {
    // Enabled comes out as 1 or 0. The names are joined with a bar, not the comma of the edit
    // line, so the string shows that the line really was split into names.
    Calls << QStringLiteral("history %1 %2 %3")
                 .arg(settings.Enabled)
                 .arg(settings.Limit)
                 .arg(settings.Ignore.join(QLatin1Char('|')));
    if (Fails()) return false;
    History = settings;
    return true;
  }
  QString ReadSyncFolder() override { return SyncFolder; }
  // Has no result to report a failure with and does not call Fails, so it takes no number in the
  // count FailFrom refers to.
  void WriteSyncFolder(const QString& folder) override {
    Calls << QStringLiteral("sync ") + folder;
    SyncFolder = folder;
  }

  // The write of this number (from 1) fails, and every one after it: a disk that filled up.
  int FailFrom = 0;
  // Moves only while FailFrom is above 0, because the && in Fails stops before the increment. A
  // test that sets FailFrom after opening the dialog therefore counts from the first write of the
  // Save.
  int Writes = 0;
  // With FailFrom 2 the first write counts 1 and passes, the second counts 2 and fails, and so
  // does each one after it, including those that try to put old values back.
  bool Fails() { return FailFrom > 0 && ++Writes >= FailFrom; }

  // The same three numbers as the program's defaults, so an untouched store behaves like a fresh
  // installation.
  int ShortCuts[3] = {24643, 24664, 24662};
  bool Balloon = true;
  bool AutoStart = false;
  THistorySettings History;
  QString SyncFolder;
  QStringList Calls;
};

// Runs the dialog over Settings and the recording platform, which collects message boxes instead
// of showing them. The dialogs of one test share Settings, so a later one reads what an earlier
// one saved.
class PrefsTest : public TPlatformTest {
protected:
  std::vector<QString> Boxes() const {
    std::vector<QString> texts;
    // The base has a member of the same name, which this method hides, hence the qualified access.
    for (const auto& b : TPlatformTest::Boxes->Boxes) texts.push_back(b.Text);
    return texts;
  }
  // The last log line.
  const TLogInfo& LastLog() const { return GetOperationLog().Row(GetOperationLog().RowCount() - 1); }
  // Stored values unlike every default: Alt+K, none, F8, no balloon, autostart on.
  void StoreNonDefaults() {
    Settings.ShortCuts[0] = scAlt | 'K';
    Settings.ShortCuts[1] = 0;
    Settings.ShortCuts[2] = 0x77;
    Settings.Balloon = false;
    Settings.AutoStart = true;
  }

  TMemorySettings Settings;
};

TEST_F(PrefsTest, FreshInstallationShowsTheDefaultsInKoreanAndLaysOutAsDesigned) {
  TfrmPrefrences dialog(nullptr);  // the program's own settings store

  EXPECT_EQ(dialog.hkCopy->HotKey(), 24643);
  EXPECT_EQ(dialog.hkCut->HotKey(), 24664);
  EXPECT_EQ(dialog.hkPaste->HotKey(), 24662);
  EXPECT_EQ(dialog.hkCopy->text(), "Shift+Ctrl+C");
  EXPECT_EQ(dialog.hkCut->text(), "Shift+Ctrl+X");
  EXPECT_EQ(dialog.hkPaste->text(), "Shift+Ctrl+V");
  EXPECT_TRUE(dialog.chkShowBalloon->isChecked());
  EXPECT_FALSE(dialog.chkAutomaticallyStart->isChecked());
  for (THotKey* hk : {dialog.hkCopy, dialog.hkCut, dialog.hkPaste}) {
    EXPECT_EQ(hk->InvalidKeys, unsigned(THotKey::hcNone | THotKey::hcShift));
    EXPECT_EQ(hk->Modifiers, scAlt);
  }

  // Captions, and the log line of the localisation.
  EXPECT_EQ(dialog.windowTitle(), "Prefrences");
  // Pairs of shown and expected text, so that a failure prints both.
  const std::pair<QString, QString> captions[] = {
      {dialog.gbShortCut->title(), "단축키 설정"},
      {dialog.lblCopy->text(), "복사하기"},
      {dialog.lblCut->text(), "잘라내기"},
      {dialog.lblPaste->text(), "붙여넣기"},
      {dialog.btnDefault->text(), "기본값"},
      {dialog.btnSave->text(), "저장"},
      {dialog.btnCancel->text(), "취소"},
      {dialog.gbTray->title(), "트레이 설정"},
      {dialog.chkShowBalloon->text(), "트레이 풍선 보이기"},
      {dialog.gbAutomaticallyStart->title(), "자동실행"},
      {dialog.chkAutomaticallyStart->text(), "윈도우 실행시 자동 실행"},
      {dialog.gbSync->title(), "동기화 폴더"},
      {dialog.btnSyncFolder->text(), "찾아보기"},
  };
  for (const auto& [shown, expected] : captions) EXPECT_EQ(shown, expected);
  // Looked at before the test does anything else that could log, since LastLog is simply the
  // newest row.
  EXPECT_EQ(LastLog().Kind, 0);
  EXPECT_EQ(LastLog().Code, 0);
  EXPECT_EQ(LastLog().Message, "언어 지역화를 정상적으로 실행하였습니다.");

  // Fixed client area and the controls where the design puts them.
  EXPECT_EQ(dialog.size(), QSize(460, 267));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.font().family(), "굴림");
  EXPECT_EQ(dialog.font().pixelSize(), 12);
  // Geometry is relative to the parent widget, which is why both check boxes can have the same
  // rectangle: each sits in its own group box. The parents are checked separately below.
  const std::pair<QWidget*, QRect> layout[] = {
      {dialog.gbShortCut, {0, 4, 228, 93}},          {dialog.hkCopy, {68, 16, 145, 19}},
      {dialog.hkCut, {68, 40, 145, 19}},             {dialog.hkPaste, {68, 64, 145, 19}},
      {dialog.gbTray, {0, 100, 228, 41}},            {dialog.chkShowBalloon, {12, 16, 209, 17}},
      {dialog.gbAutomaticallyStart, {0, 148, 228, 41}}, {dialog.chkAutomaticallyStart, {12, 16, 209, 17}},
      {dialog.gbSync, {0, 192, 228, 45}},            {dialog.edSyncFolder, {12, 17, 150, 21}},
      {dialog.btnSyncFolder, {166, 16, 55, 23}},
      {dialog.btnDefault, {3, 240, 75, 25}},         {dialog.btnSave, {77, 240, 75, 25}},
      {dialog.btnCancel, {151, 240, 75, 25}},
      {dialog.gbHistory, {232, 4, 228, 185}},        {dialog.chkHistory, {12, 16, 209, 17}},
  };
  for (const auto& [w, rect] : layout) EXPECT_EQ(w->geometry(), rect) << w->metaObject()->className();
  EXPECT_EQ(dialog.lblCopy->pos(), QPoint(16, 20));
  EXPECT_EQ(dialog.lblCut->pos(), QPoint(16, 44));
  EXPECT_EQ(dialog.lblPaste->pos(), QPoint(16, 68));
  EXPECT_EQ(dialog.hkCopy->parentWidget(), dialog.gbShortCut);
  EXPECT_EQ(dialog.chkAutomaticallyStart->parentWidget(), dialog.gbAutomaticallyStart);
}

TEST_F(PrefsTest, OpeningLoadsTheStoredValuesAsShortcuts) {
  // Has to come before the dialog is made, because the constructor reads the store. The 0 stored
  // for cut then shows as an empty control.
  StoreNonDefaults();
  TfrmPrefrences dialog(nullptr, &Settings);
  EXPECT_EQ(dialog.hkCopy->text(), "Alt+K");
  EXPECT_EQ(dialog.hkCut->text(), "");
  EXPECT_EQ(dialog.hkPaste->text(), "F8");
  EXPECT_FALSE(dialog.chkShowBalloon->isChecked());
  EXPECT_TRUE(dialog.chkAutomaticallyStart->isChecked());
  EXPECT_TRUE(Settings.Calls.isEmpty());
}

TEST_F(PrefsTest, DefaultPutsDefaultsIntoTheControlsOnlyAndCancelKeepsTheStore) {
  StoreNonDefaults();
  TfrmPrefrences dialog(nullptr, &Settings);
  dialog.btnDefault->click();
  EXPECT_EQ(dialog.hkCopy->HotKey(), 24643);
  EXPECT_EQ(dialog.hkCut->HotKey(), 24664);
  EXPECT_EQ(dialog.hkPaste->HotKey(), 24662);
  EXPECT_TRUE(dialog.chkShowBalloon->isChecked());
  EXPECT_TRUE(dialog.chkAutomaticallyStart->isChecked()) << "the autostart box keeps its state";
  // Shown first, or the check that Cancel hides it would pass for a dialog that had never been
  // visible.
  dialog.show();
  dialog.btnCancel->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // Neither button wrote: Default changed controls only, and Cancel dropped them.
  EXPECT_TRUE(Settings.Calls.isEmpty());
  EXPECT_EQ(Settings.ShortCuts[0], scAlt | 'K');
}

// What one press of Save does with the stored values and the controls' values.
struct TSaveCase {
  const char* What;
  // Both arrays are in the order copy, cut, paste, which is also the selector in the recorded
  // writes.
  int Stored[3];
  int Entered[3];
  const char* Calls;  // the writes in order, ';' between them
  int RefusedAt;      // the control that gets the focus, -1 none
};

// PrefsTest brings the store and the boxes, WithParamInterface brings GetParam; a parameterised
// fixture needs both.
class PrefsSaveTest : public PrefsTest, public ::testing::WithParamInterface<TSaveCase> {};

// Save takes copy, cut and paste in turn, compares each with what the store holds for the other
// two, and writes it before going on. A later control therefore meets values just written, and a
// refusal leaves the earlier writes in place.
TEST_P(PrefsSaveTest, ChecksAgainstTheStoreAndWritesInOrder) {
  const TSaveCase& c = GetParam();
  // Set directly and not through the write method, so that Calls holds only what Save does.
  for (int i = 0; i < 3; ++i) Settings.ShortCuts[i] = c.Stored[i];
  TfrmPrefrences dialog(nullptr, &Settings);
  THotKey* controls[] = {dialog.hkCopy, dialog.hkCut, dialog.hkPaste};
  for (int i = 0; i < 3; ++i) controls[i]->SetHotKey(TShortCut(c.Entered[i]));
  // Both boxes are turned against the store's starting values, which is why an accepted case ends
  // with bool 2 = 0 and bool 0 = 1.
  dialog.chkShowBalloon->setChecked(false);
  dialog.chkAutomaticallyStart->setChecked(true);
  dialog.show();
  // Focus starts on Save, so finding it on a shortcut control later shows that the refusal moved
  // it there.
  dialog.btnSave->setFocus();
  // Counted after the dialog is made, since opening it writes a log line of its own.
  const int rows = GetOperationLog().RowCount();

  dialog.btnSave->click();

  EXPECT_EQ(Settings.Calls.join(';'), QString::fromUtf8(c.Calls));
  if (c.RefusedAt < 0) {
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(GetOperationLog().RowCount(), rows);
  } else {
    EXPECT_TRUE(dialog.isVisible()) << "a refusal leaves the dialog open";
    ASSERT_EQ(Boxes().size(), 1u) << "one error box";
    EXPECT_TRUE(Boxes()[0].contains(kDuplicate)) << Boxes()[0].toStdString();
    ASSERT_EQ(GetOperationLog().RowCount(), rows + 1);
    EXPECT_EQ(LastLog().Kind, 3);
    EXPECT_EQ(LastLog().Code, 0);
    EXPECT_EQ(LastLog().Message, kDuplicate);
    EXPECT_EQ(dialog.focusWidget(), controls[c.RefusedAt]);
  }
}


// Two rows traced. Exchanged: copy wants 24664, which the store still holds for cut, so it is
// refused at once. The cycle: copy takes the free 32843, which releases 24643 for cut, which
// releases 24664 for paste, so all three pass. The generated names use only the index because test
// names may not contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PrefsSaveTest, ::testing::Values(
    TSaveCase{"unchanged values never meet their own stored value", {C, X, V}, {C, X, V},
              "shortcut 0 = 24643;shortcut 1 = 24664;shortcut 2 = 24662;bool 2 = 0;bool 0 = 1;register", -1},
    TSaveCase{"a new copy shortcut", {C, X, V}, {K, X, V},
              "shortcut 0 = 32843;shortcut 1 = 24664;shortcut 2 = 24662;bool 2 = 0;bool 0 = 1;register", -1},
    TSaveCase{"copy and cut exchanged: refused at copy, nothing written", {C, X, V}, {X, C, V}, "", 0},
    TSaveCase{"copy equal to the stored paste", {C, X, V}, {V, X, K}, "", 0},
    TSaveCase{"two cleared: the first is saved as 0, the second refused", {C, X, V}, {0, 0, V},
              "shortcut 0 = 0", 1},
    TSaveCase{"cut equal to the new copy", {C, X, V}, {K, K, V}, "shortcut 0 = 32843", 1},
    TSaveCase{"paste equal to the new cut", {C, X, V}, {C, J, J}, "shortcut 0 = 24643;shortcut 1 = 16458", 2},
    TSaveCase{"paste taking the copy shortcut that copy gave up", {C, X, V}, {K, X, C},
              "shortcut 0 = 32843;shortcut 1 = 24664;shortcut 2 = 24643;bool 2 = 0;bool 0 = 1;register", -1},
    TSaveCase{"a cycle through a free value is accepted", {C, X, V}, {K, C, X},
              "shortcut 0 = 32843;shortcut 1 = 24643;shortcut 2 = 24664;bool 2 = 0;bool 0 = 1;register", -1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The rules a clip's shortcut follows apply to the three global ones, before
// anything is saved: the refused control gets its stored value back (or, a
// clip's shortcut, keeps it with the focus), and nothing is written.
TEST_F(PrefsTest, ShortCutRulesRefuseBeforeAnythingIsSaved) {
  // The one key the clip check below reports as taken.
  constexpr int F8 = 0x77;
  struct TCase {
    const char* What;
    int Entered[3];
    int RefusedAt;       // -1: saved
    int Code;            // the refusal line's code
    int Shown;           // the refused control's value afterwards
  };
  // Code -14 goes with the plain Ctrl+C, Ctrl+X and Ctrl+V, -30 with keys needed for typing, and
  // -3 comes from the clip check. The last row shows the limits of both rules: another modifier on
  // V, or Alt on Enter, is enough to pass.
  const TCase cases[] = {
      {"Ctrl+V for copy breaks pasting everywhere", {scCtrl | 'V', X, V}, 0, -14, C},
      {"Ctrl+C for paste", {C, X, scCtrl | 'C'}, 2, -14, V},
      {"Ctrl+X for cut", {C, scCtrl | 'X', V}, 1, -14, X},
      {"Enter alone (a hand-edited value)", {C, 0x0D, V}, 1, -30, X},
      {"Shift+A", {C, X, scShift | 'A'}, 2, -30, V},
      {"a clip's paste shortcut for cut", {C, F8, V}, 1, -3, F8},
      {"the defaults (Ctrl+Shift+C/X/V) stay allowed", {C, X, V}, -1, 0, 0},
      {"Ctrl+Alt+V and Alt+Enter are no editing or typing keys", {scCtrl | scAlt | 'V', scAlt | 0x0D, V}, -1, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each row starts with a fresh store and no boxes. The log is not emptied, so only its last
    // line is looked at.
    Settings = TMemorySettings();
    TPlatformTest::Boxes->Boxes.clear();
    TfrmPrefrences dialog(nullptr, &Settings);
    std::vector<int> asked;
    // The answer is 0 for a free shortcut and the refusal's code otherwise. On a refusal this one
    // also writes a log line with the code, and the test expects the last line to carry it.
    dialog.CheckClipShortCut = [&](int value) -> int8_t {
      asked.push_back(value);
      if (value != F8) return 0;
      WriteLog(3, -3, QStringLiteral("이미 번호 1에서 등록된 핫키 입니다."));
      return -3;
    };
    THotKey* controls[] = {dialog.hkCopy, dialog.hkCut, dialog.hkPaste};
    for (int i = 0; i < 3; ++i) controls[i]->SetHotKey(TShortCut(c.Entered[i]));
    dialog.show();
    dialog.btnSave->setFocus();
    dialog.btnSave->click();
    if (c.RefusedAt < 0) {
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_TRUE(Boxes().empty());
      EXPECT_TRUE(Settings.Calls.endsWith("register"));
      continue;
    }
    EXPECT_TRUE(dialog.isVisible());
    // Even a refusal at paste, the last control, finds nothing written: these rules run over all
    // three before the first write, unlike the duplicate check, which alternates with the writes.
    EXPECT_TRUE(Settings.Calls.isEmpty()) << Settings.Calls.join(';').toStdString();
    ASSERT_EQ(Boxes().size(), 1u);
    // The box ends with the code in brackets, for instance "(-14)".
    EXPECT_TRUE(Boxes()[0].endsWith(QStringLiteral("(%1)").arg(c.Code))) << Boxes()[0].toStdString();
    EXPECT_EQ(LastLog().Kind, 3);
    EXPECT_EQ(LastLog().Code, c.Code);
    EXPECT_EQ(controls[c.RefusedAt]->HotKey(), c.Shown);
    EXPECT_EQ(dialog.focusWidget(), controls[c.RefusedAt]);
  }
}

TEST_F(PrefsTest, OnlyChangedValuesAreCheckedAgainstTheClips) {
  TfrmPrefrences dialog(nullptr, &Settings);
  std::vector<int> asked;
  dialog.CheckClipShortCut = [&](int value) -> int8_t {
    asked.push_back(value);
    return 0;
  };
  // Cut goes from 24664 to Alt+K while copy and paste keep their stored values, so the check has
  // to be asked exactly once, with the new value.
  dialog.hkCut->SetHotKey(scAlt | 'K');
  dialog.btnSave->click();
  EXPECT_EQ(asked, std::vector<int>{scAlt | 'K'});
}

// The close box does what Cancel does; so does Escape on a button.
TEST_F(PrefsTest, CloseBoxAndEscapeAreCancel) {
  // Both ways run over the same Settings, so the empty Calls at the end speaks for both.
  for (int way = 0; way < 2; ++way) {
    TfrmPrefrences dialog(nullptr, &Settings);
    dialog.hkCopy->SetHotKey(scAlt | 'K');
    dialog.chkShowBalloon->setChecked(false);
    dialog.show();
    if (way == 0) {
      dialog.close();
    } else {
      dialog.btnCancel->setFocus();
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // Sent to the button on purpose: a button that is not pressed down ignores Escape, and the
      // event then travels up to the dialog, which rejects.
      QCoreApplication::sendEvent(dialog.btnCancel, &esc);
    }
    EXPECT_FALSE(dialog.isVisible()) << way;
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_TRUE(Settings.Calls.isEmpty());
}

TEST_F(PrefsTest, OpensCentredOnTheMainWindow) {
  QMainWindow main;
  // Nothing hands this window to the dialog, whose first argument is null. It has to exist with
  // its geometry set before the dialog is made, because the dialog finds its place from it.
  main.setGeometry(300, 200, 810, 480);
  TfrmPrefrences dialog(nullptr, &Settings);
  // QRect::center() rounds: a pixel either way is the centre.
  EXPECT_LE((dialog.geometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
}

// Modal use as the main window does it: created, run, freed; a save from
// inside the modal loop ends it.
TEST_F(PrefsTest, ModalRunEndsWithSave) {
  auto* dialog = new TfrmPrefrences(nullptr, &Settings);
  // A timer of 0 fires only once an event loop runs, which here is the one inside exec. Clicking
  // before exec would test an ordinary save and not one that ends the modal loop.
  QTimer::singleShot(0, dialog, [dialog] { dialog->btnSave->click(); });
  EXPECT_EQ(dialog->exec(), QDialog::Accepted);
  delete dialog;
  EXPECT_TRUE(Settings.Calls.endsWith("register"));
}

// Through the program's own store: the values reach config.ini.
TEST_F(PrefsTest, SaveWritesTheSettingsFile) {
  {
    // Made without a settings object, so Save goes through the program's store. The block ends the
    // dialog before the file is read.
    TfrmPrefrences dialog(nullptr);
    dialog.hkCopy->SetHotKey(scAlt | 'K');
    dialog.chkShowBalloon->setChecked(false);
    dialog.btnSave->click();
  }
  QFile ini(DataFolder() + "config.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(ini.readAll());
  // 32843 is Alt+K, the one shortcut changed; cut and paste appear as well because Save writes all
  // three.
  EXPECT_TRUE(text.contains("ShortCutCopy=32843")) << text.toStdString();
  EXPECT_TRUE(text.contains("ShortCutCut=24664")) << text.toStdString();
  EXPECT_TRUE(text.contains("ShortCutPaste=24662")) << text.toStdString();
  EXPECT_TRUE(text.contains("ShowBalloon=0")) << text.toStdString();
  // A second dialog reads the values back, which covers the way from the file to the controls.
  TfrmPrefrences again(nullptr);
  EXPECT_EQ(again.hkCopy->text(), "Alt+K");
  EXPECT_FALSE(again.chkShowBalloon->isChecked());
}

// The history group: shown from the store, written only when changed, its
// limit kept in range and its program names on one line.
TEST_F(PrefsTest, HistoryGroupShowsAndSavesTheHistorySection) {
  {
    TfrmPrefrences dialog(nullptr, &Settings);
    EXPECT_EQ(dialog.gbHistory->title(), "기록");
    EXPECT_EQ(dialog.chkHistory->text(), "모든 복사를 기록");
    EXPECT_EQ(dialog.lblHistoryLimit->text(), "최대 개수");
    EXPECT_EQ(dialog.lblHistoryIgnore->text(), "기록하지 않을 프로그램");
    EXPECT_FALSE(dialog.chkHistory->isChecked());
    EXPECT_EQ(dialog.seHistoryLimit->value(), 1000);
    EXPECT_TRUE(dialog.edHistoryIgnore->text().startsWith("keepassxc,org.keepassxc.KeePassXC,"));
    dialog.btnSave->click();
    EXPECT_FALSE(Settings.Calls.join(';').contains("history")) << "unchanged: no [History] written";
  }
  Settings.Calls.clear();
  {
    TfrmPrefrences dialog(nullptr, &Settings);
    dialog.chkHistory->setChecked(true);
    dialog.seHistoryLimit->setValue(0);  // below the range
    // The spin box itself lifts 0 to the lower end of its range, so Save does not see an invalid
    // limit.
    EXPECT_EQ(dialog.seHistoryLimit->value(), 1);
    dialog.seHistoryLimit->setValue(3);
    // A line break or another control character cannot be typed or pasted into the line.
    for (const char* bad : {"a\nb", "a\rb", "tab\there", "\x7f"}) {
      QString text = QString::fromLatin1(bad);
      int pos = 0;
      // Invalid matters here: a line edit still takes in text its validator calls Intermediate,
      // but turns Invalid input away as it is typed or pasted.
      EXPECT_EQ(dialog.edHistoryIgnore->validator()->validate(text, pos), QValidator::Invalid) << bad;
    }
    // Four entries become two: spaces around a name go, the empty entry is dropped, and "zenity"
    // counts as a repeat of "Zenity", whose first spelling stays.
    dialog.edHistoryIgnore->setText(" Zenity ,xclip,,zenity");
    dialog.btnSave->click();
    // The shortcuts and both boxes are written although unchanged; only the history waits for a
    // change. It comes after them and before the registration.
    EXPECT_EQ(Settings.Calls.join(';'),
              "shortcut 0 = 24643;shortcut 1 = 24664;shortcut 2 = 24662;bool 2 = 1;bool 0 = 0;"
              "history 1 3 Zenity|xclip;register");
  }
  {
    TfrmPrefrences dialog(nullptr, &Settings);
    EXPECT_TRUE(dialog.chkHistory->isChecked());
    EXPECT_EQ(dialog.seHistoryLimit->value(), 3);
    EXPECT_EQ(dialog.edHistoryIgnore->text(), "Zenity,xclip");
    dialog.btnDefault->click();
    EXPECT_FALSE(dialog.chkHistory->isChecked());
    EXPECT_EQ(dialog.seHistoryLimit->value(), 1000);
    // Compared as parsed names, so the way the line is spaced or separated does not matter.
    EXPECT_EQ(THistorySettings::ParseIgnore(dialog.edHistoryIgnore->text()), THistorySettings::DefaultIgnore());
  }
  // A history write that fails is reported like any other, and puts back what the Save wrote.
  Settings = TMemorySettings();
  {
    TfrmPrefrences dialog(nullptr, &Settings);
    dialog.chkHistory->setChecked(true);
    dialog.show();
    // Three shortcuts and two boxes make five writes, so the sixth is the history.
    Settings.FailFrom = 6;
    dialog.btnSave->click();
    EXPECT_TRUE(dialog.isVisible());
    // The failed write returned before it stored anything, so the history stays off in the store.
    EXPECT_FALSE(Settings.History.Enabled);
    EXPECT_FALSE(Settings.Calls.join(';').contains("register"));
    EXPECT_TRUE(Settings.Calls.join(';').contains("history 1 1000"));
    EXPECT_EQ(LastLog().Code, -41);
  }
}

// A write that fails (a full disk) leaves the dialog open with one error box,
// registers nothing, and puts back what the Save had already written.
TEST_F(PrefsTest, ASaveThatCannotBeStoredSaysSoAndKeepsTheStoredValues) {
  const struct {
    int FailFrom;
    // The failing write is listed too, followed by the former values of those that had succeeded,
    // in the order they were written. With FailFrom 2, copy is stored as 32843, cut fails at 0,
    // and copy is put back to 24643; cut needs no putting back. With FailFrom 1 nothing was
    // stored, so nothing follows.
    const char* Calls;
  } cases[] = {
      {1, "shortcut 0 = 32843"},
      {2, "shortcut 0 = 32843;shortcut 1 = 0;shortcut 0 = 24643"},
      {4, "shortcut 0 = 32843;shortcut 1 = 0;shortcut 2 = 119;bool 2 = 0;"
          "shortcut 0 = 24643;shortcut 1 = 24664;shortcut 2 = 24662"},
      {5, "shortcut 0 = 32843;shortcut 1 = 0;shortcut 2 = 119;bool 2 = 0;bool 0 = 1;"
          "shortcut 0 = 24643;shortcut 1 = 24664;shortcut 2 = 24662;bool 2 = 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FailFrom);
    Settings = TMemorySettings();
    TPlatformTest::Boxes->Boxes.clear();
    TfrmPrefrences dialog(nullptr, &Settings);
    // All five values differ from the store, so in Calls a new value cannot be mistaken for a
    // former one.
    dialog.hkCopy->SetHotKey(scAlt | 'K');
    dialog.hkCut->SetHotKey(0);
    dialog.hkPaste->SetHotKey(0x77);
    dialog.chkShowBalloon->setChecked(false);
    dialog.chkAutomaticallyStart->setChecked(true);
    dialog.show();
    // Set once the dialog is open, so that write 1 is the Save's own first write.
    Settings.FailFrom = c.FailFrom;
    // The writes that put the former values back fail too, as they would on
    // a full disk; what matters is that they were tried.
    dialog.btnSave->click();

    EXPECT_EQ(Settings.Calls.join(';'), QString::fromUtf8(c.Calls));
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("설정을 저장하지 못했습니다"))) << Boxes()[0].toStdString();
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("No space left on device"))) << Boxes()[0].toStdString();
    EXPECT_EQ(LastLog().Kind, 3);
    EXPECT_EQ(LastLog().Code, -41);
    // What was entered is still there, to be saved again once there is room.
    EXPECT_EQ(dialog.hkCopy->HotKey(), scAlt | 'K');
    EXPECT_FALSE(dialog.chkShowBalloon->isChecked());

    // Writes succeed again. In the rows past the first the store still holds 32843 for copy,
    // because putting it back failed as well; saving the same entry over it must be accepted.
    Settings.FailFrom = 0;
    dialog.btnSave->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Settings.Calls.endsWith("register"));
    EXPECT_EQ(Settings.ShortCuts[0], scAlt | 'K');
  }
}

}  // namespace

namespace {

// The sync folder: shown as stored, chosen with the folder chooser (a
// cancelled chooser changes nothing), written by Save only when changed,
// never by Cancel.
TEST_F(PrefsTest, TheSyncFolderIsChosenAndSavedWithTheRest) {
  Settings.SyncFolder = QStringLiteral("/home/me/Sync/pavlon");
  {
    TfrmPrefrences dialog(nullptr, &Settings);
    EXPECT_EQ(dialog.edSyncFolder->text(), Settings.SyncFolder);
    QStringList asked;
    QString answer;
    // Takes the place of the folder chooser. It notes the folder it was given to start from, and
    // an empty answer means that the user cancelled.
    dialog.ChooseSyncFolder = [&](const QString& current) {
      asked << current;
      return answer;
    };
    dialog.btnSyncFolder->click();  // cancelled
    EXPECT_EQ(dialog.edSyncFolder->text(), Settings.SyncFolder);
    // The lambda holds answer by reference, so the next click gets this folder.
    answer = QStringLiteral("/mnt/shared/clips");
    dialog.btnSyncFolder->click();
    // Both clicks passed on the stored folder: the cancelled one had left the field as it was.
    EXPECT_EQ(asked, (QStringList{Settings.SyncFolder, Settings.SyncFolder}));
    EXPECT_EQ(dialog.edSyncFolder->text(), answer);
    dialog.btnCancel->click();
    // The field had changed by then, so this shows that only Save carries it to the store.
    EXPECT_FALSE(Settings.Calls.join(u'|').contains(QStringLiteral("sync")));
  }
  {
    TfrmPrefrences dialog(nullptr, &Settings);
    dialog.btnSave->click();  // unchanged: not written
    EXPECT_FALSE(Settings.Calls.join(u'|').contains(QStringLiteral("sync")));
  }
  TfrmPrefrences dialog(nullptr, &Settings);
  // The spaces around the path are dropped before it is written, as the recorded call shows.
  dialog.edSyncFolder->setText(QStringLiteral("  /mnt/shared/clips "));
  dialog.btnSave->click();
  EXPECT_TRUE(Settings.Calls.contains(QStringLiteral("sync /mnt/shared/clips")));
  TfrmPrefrences again(nullptr, &Settings);
  // This dialog opened with the folder just saved, so an empty field is a change and is written as
  // an empty string.
  again.edSyncFolder->clear();  // sync off
  again.btnSave->click();
  EXPECT_EQ(Settings.SyncFolder, QString());
}

}  // namespace
