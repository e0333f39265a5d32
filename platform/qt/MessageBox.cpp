#include "platform/qt/MessageBox.h"

#include <QMessageBox>

namespace {
class TQtMessageBox : public IMessageBox {
public:
  void Show(const QString& caption, const QString& text, TIcon icon) override {
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
      case TIcon::Information: qicon = QMessageBox::Information; break;
      case TIcon::Warning: qicon = QMessageBox::Warning; break;
      case TIcon::Error: qicon = QMessageBox::Critical; break;
      case TIcon::Question: qicon = QMessageBox::Question; break;
    }
    QMessageBox box(qicon, caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
  }
  bool Ask(const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);  // Enter does not delete
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
  }
};
}  // namespace

std::shared_ptr<IMessageBox> CreateQtMessageBox() { return std::make_shared<TQtMessageBox>(); }
