#pragma once
#include <QString>

// A modal box with one OK button; returns when the user closes it.
class IMessageBox {
public:
  enum class TIcon { Information, Warning, Error, Question };
  virtual ~IMessageBox() = default;
  virtual void Show(const QString& caption, const QString& text, TIcon icon) = 0;
  // A question with Yes and No; true for Yes. A box that cannot ask only shows it.
  virtual bool Ask(const QString& caption, const QString& text) {
    Show(caption, text, TIcon::Question);
    return true;
  }
};

class TNullMessageBox : public IMessageBox {
public:
  void Show(const QString&, const QString&, TIcon) override {}
  bool Ask(const QString&, const QString&) override { return true; }
};
