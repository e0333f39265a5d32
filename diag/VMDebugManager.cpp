#include "diag/VMDebugManager.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

#include "platform/MonotonicClock.h"
#include "platform/posix/InstanceGuard.h"

extern char** environ;

namespace {
constexpr const char* kPrefix = "TMessageSendReceive ";
constexpr int kStartWaitMs = 3000;
// A viewer that stops reading must not hang the program for good.
constexpr int kTakeTimeoutMs = 5000;

QtMessageHandler g_previousHandler = nullptr;
bool g_installed = false;
thread_local bool t_sending = false;

int64_t NowMs() { return MonotonicMs(); }

void SleepMs(int ms) {
  timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SetTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Connects to the viewer's socket, but only to one that belongs to this user.
int ConnectViewer() {
  const QString path = DebugSocketPath();
  if (path.isEmpty()) return -1;
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un addr{};
  if (size_t(name.size()) >= sizeof addr.sun_path) return -1;
  struct stat st {};
  if (lstat(name.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, name.constData(), size_t(name.size()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  ucred peer{};
  socklen_t len = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
    close(fd);
    return -1;
  }
  SetTimeouts(fd, kTakeTimeoutMs);
  return fd;
}

// Writes the line whole and returns once the viewer has closed its side.
void Deliver(int fd, const QByteArray& line) {
  const char* p = line.constData();
  size_t left = size_t(line.size());
  while (left > 0) {
    const ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
  shutdown(fd, SHUT_WR);
  char buf[64];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

// Starts the viewer detached (a grandchild, so no zombie stays behind),
// with no shell, no arguments, no descriptor of ours (the standard ones are
// /dev/null), and the caller's environment and folder. Returns whether exec
// succeeded.
bool SpawnViewer(const QByteArray& program) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    if (fork() != 0) _exit(0);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (report[1] > 3) close_range(3, unsigned(report[1]) - 1, 0);
    close_range(unsigned(report[1]) + 1, ~0U, 0);
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    execve(program.constData(), argv, environ);
    const int err = errno;
    [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  do {
    n = read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  return n == 0;  // the descriptor closed on exec: the viewer runs
}

void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Send before the previous handler runs: for a fatal message it ends the process.
  if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !t_sending)
    DebugAssertHandler(message, context.file, context.line, nullptr);
  if (g_previousHandler) {
    g_previousHandler(type, context, message);
  } else {
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}
}  // namespace

QString DebugViewerPath() { return qEnvironmentVariable("PAVLON_DEBUG_VIEWER"); }

QString DebugSocketPath() {
  const QString folder = RuntimeFolder();
  if (folder.isEmpty()) return {};
  return folder + QStringLiteral("/TfrmDebugInformation");
}

void InstallDebugAssertHandler() {
  if (g_installed) return;
  g_installed = true;
  g_previousHandler = qInstallMessageHandler(DebugMessageHandler);
}

int StartDebugViewer() {
  const QString path = DebugViewerPath();
  if (path.isEmpty()) return -1;
  const QFileInfo info(path);
  if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) return -1;
  if (!SpawnViewer(QFile::encodeName(path))) return -1;
  const int64_t deadline = NowMs() + kStartWaitMs;
  for (;;) {
    const int fd = ConnectViewer();
    if (fd >= 0) return fd;
    if (NowMs() >= deadline) return -1;
    SleepMs(20);
  }
}

void SendDebugMessage(const QString& text) {
  if (t_sending) return;  // a warning raised while sending is not sent again
  t_sending = true;
  const QByteArray line = QByteArray(kPrefix) + text.toLocal8Bit();
  int fd = ConnectViewer();
  if (fd < 0) fd = StartDebugViewer();
  if (fd >= 0) {
    Deliver(fd, line);
    close(fd);
  }
  t_sending = false;
}

QString DebugAssertPayload(const QString& message, const char* fileName, int lineNumber) {
  QString file = fileName ? QString::fromLocal8Bit(fileName) : QString();
  const qsizetype cut = std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
  if (cut >= 0) file = file.mid(cut + 1);
  // Concatenated, not arg(): a message may itself hold "%1".
  return message + QStringLiteral(" (") + file + QStringLiteral(", line ") + QString::number(lineNumber) + QLatin1Char(')');
}

void DebugAssertHandler(const QString& message, const char* fileName, int lineNumber, const void*) {
  SendDebugMessage(DebugAssertPayload(message, fileName, lineNumber));
}
