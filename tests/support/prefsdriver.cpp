// Opens the preferences dialog alone, as the main window's Option menu does,
// over the real platform and settings store. Prints where each control is
// (in the dialog's client coordinates) once it is shown, and the controls'
// values with the dialog's result when it closes.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/RealPlatform.h"
#include "app/ufrmpreferences.h"

namespace {
// Flushes after each line because stdout is fully buffered on a pipe, so a waiting reader would
// otherwise get nothing until exit.
void Print(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pavlon"));
  InstallRealPlatform();

  auto* frmPrefrences = new TfrmPrefrences(nullptr);
  // Queued before exec() but run by its event loop, when the dialog is already shown and its sizes
  // are settled; measuring here directly would read the geometry too early.
  QTimer::singleShot(0, frmPrefrences, [frmPrefrences] {
    const std::pair<const char*, QWidget*> controls[] = {
        {"gbShortCut", frmPrefrences->gbShortCut}, {"lblCopy", frmPrefrences->lblCopy},
        {"hkCopy", frmPrefrences->hkCopy}, {"lblCut", frmPrefrences->lblCut}, {"hkCut", frmPrefrences->hkCut},
        {"lblPaste", frmPrefrences->lblPaste}, {"hkPaste", frmPrefrences->hkPaste},
        {"gbTray", frmPrefrences->gbTray}, {"chkShowBalloon", frmPrefrences->chkShowBalloon},
        {"gbAutomaticallyStart", frmPrefrences->gbAutomaticallyStart},
        {"chkAutomaticallyStart", frmPrefrences->chkAutomaticallyStart},
        {"gbSync", frmPrefrences->gbSync}, {"edSyncFolder", frmPrefrences->edSyncFolder},
        {"btnSyncFolder", frmPrefrences->btnSyncFolder},
        {"btnDefault", frmPrefrences->btnDefault}, {"btnSave", frmPrefrences->btnSave},
        {"btnCancel", frmPrefrences->btnCancel}};
    Print(QStringLiteral("client %1 %2").arg(frmPrefrences->width()).arg(frmPrefrences->height()));
    for (const auto& [name, w] : controls) {
      // Adds up the offsets of all parents below the dialog: a control at (5, 15) in a box at (10,
      // 20) gives 15 35.
      const QPoint p = w->mapTo(frmPrefrences, QPoint(0, 0));
      Print(QStringLiteral("geometry %1 %2 %3 %4 %5").arg(QLatin1String(name)).arg(p.x()).arg(p.y()).arg(w->width()).arg(w->height()));
    }
    // Ends the geometry lines, so a reader that sees it has them all.
    Print(QStringLiteral("shown"));
  });
  // Blocks until the dialog closes; the object must outlive this call, as its controls are read
  // below.
  const int result = frmPrefrences->exec();
  Print(QStringLiteral("result %1").arg(result == QDialog::Accepted ? "accepted" : "rejected"));
  // Read from the controls whatever the result, so after a cancel these are the values left on
  // screen.
  Print(QStringLiteral("hkCopy %1 %2").arg(frmPrefrences->hkCopy->HotKey()).arg(frmPrefrences->hkCopy->text()));
  Print(QStringLiteral("hkCut %1 %2").arg(frmPrefrences->hkCut->HotKey()).arg(frmPrefrences->hkCut->text()));
  Print(QStringLiteral("hkPaste %1 %2").arg(frmPrefrences->hkPaste->HotKey()).arg(frmPrefrences->hkPaste->text()));
  // The bool prints as 1 or 0.
  Print(QStringLiteral("chkShowBalloon %1").arg(frmPrefrences->chkShowBalloon->isChecked()));
  Print(QStringLiteral("chkAutomaticallyStart %1").arg(frmPrefrences->chkAutomaticallyStart->isChecked()));
  // Has no parent to free it, and must go before app does.
  delete frmPrefrences;
  return 0;
}
