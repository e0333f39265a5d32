#pragma once
#include <QString>

// One instance per user session, like a named mutex.
class IInstanceGuard {
public:
  enum class TResult { Acquired, AlreadyRunning, NoGuard };
  virtual ~IInstanceGuard() = default;
  // Takes the guard called name; held until Release or process end.
  virtual TResult Acquire(const QString& name) = 0;
  virtual void Release() = 0;
};

class TNullInstanceGuard : public IInstanceGuard {
public:
  TResult Acquire(const QString&) override { return TResult::NoGuard; }
  void Release() override {}
};
