#pragma once
#include <QString>

// A modal box with one OK button; returns when the user closes it.
class IMessageBox {
public:
  enum class TIcon { Information, Warning, Error, Question };
  virtual ~IMessageBox() = default;
  virtual void Show(const QString& caption, const QString& text, TIcon icon) = 0;
};

class TNullMessageBox : public IMessageBox {
public:
  void Show(const QString&, const QString&, TIcon) override {}
};
