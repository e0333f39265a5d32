#pragma once
// The About box: the program's title over an animated surface.
#include <QDialog>

class TmtVisualization;
class TmtVisualizationItem;

class TfrmAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAbout(QWidget* parent = nullptr);
  ~TfrmAbout() override;

  TmtVisualization* mtVisualization = nullptr;

  // The credit lines and what they open.
  static QString AuthorName();
  static QString AuthorMail();
  static QString HomePage();
  static QString ThanksTo();

  void FormShow();
  void mtVisualizationLabelCollection1Click(TmtVisualizationItem* sender);
  void mtVisualizationLabelCollection2Click(TmtVisualizationItem* sender);

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};
