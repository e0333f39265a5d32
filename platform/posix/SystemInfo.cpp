#include "platform/posix/SystemInfo.h"

#include <malloc.h>
#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
class TPosixSystemInfo : public ISystemInfo {
public:
  QString SpecialFolderPath(int folder) override {
    if (folder != 0x1A) return {};
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg))) return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.local/share");
  }
  QUuid NewGuid() override { return QUuid::createUuid(); }
  uint32_t TickCount() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
  }
  QString ExecutablePath() override {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return self.isEmpty() ? QCoreApplication::applicationFilePath() : self;
  }
  bool ReadFileVersion(const QString& path, uint32_t& ms, uint32_t& ls) override {
    // TODO(version): read the version note written into the executable at build time.
    return false;
  }
  void TrimWorkingSet() override { malloc_trim(0); }
};
}  // namespace

std::shared_ptr<ISystemInfo> CreatePosixSystemInfo() { return std::make_shared<TPosixSystemInfo>(); }
