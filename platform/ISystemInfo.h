#pragma once
#include <QString>
#include <QUuid>
#include <cstdint>

// Kernel and shell facts: special folders, GUIDs, the tick counter, the
// executable and its version, the working set.
class ISystemInfo {
public:
  virtual ~ISystemInfo() = default;
  // The per-user roaming application data folder (0x1A) and the like; no
  // trailing separator guaranteed. Empty when unknown.
  virtual QString SpecialFolderPath(int folder) = 0;
  virtual QUuid NewGuid() = 0;
  // Milliseconds of a monotonic clock, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  // Full path of the running executable.
  virtual QString ExecutablePath() = 0;
  // The four-part file version stored in the executable at path, as the two
  // 32-bit halves (major<<16|minor, release<<16|build). False when absent.
  virtual bool ReadFileVersion(const QString& path, uint32_t& ms, uint32_t& ls) = 0;
  virtual void TrimWorkingSet() = 0;
};

class TNullSystemInfo : public ISystemInfo {
public:
  QString SpecialFolderPath(int) override { return {}; }
  QUuid NewGuid() override { return QUuid::createUuid(); }
  uint32_t TickCount() override { return 0; }
  QString ExecutablePath() override { return {}; }
  bool ReadFileVersion(const QString&, uint32_t&, uint32_t&) override { return false; }
  void TrimWorkingSet() override {}
};
