#pragma once
#include <QString>

// Opens an address (mailto:, https:) with the desktop's handler.
class IUrlOpener {
public:
  virtual ~IUrlOpener() = default;
  virtual bool Open(const QString& url) = 0;
};

class TNullUrlOpener : public IUrlOpener {
public:
  bool Open(const QString&) override { return false; }
};
