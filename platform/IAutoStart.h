#pragma once
#include <QString>

// Start at logon for this user.
class IAutoStart {
public:
  virtual ~IAutoStart() = default;
  virtual bool IsEnabled() = 0;
  // commandLine: the executable's full path and its arguments.
  virtual bool Enable(const QString& executable, const QString& argument) = 0;
  virtual bool Disable() = 0;
};

class TNullAutoStart : public IAutoStart {
public:
  bool IsEnabled() override { return false; }
  bool Enable(const QString&, const QString&) override { return false; }
  bool Disable() override { return false; }
};
