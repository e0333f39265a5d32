// Stands in for the debug viewer in the end-to-end tests: listens on
// "TfrmDebugInformation" in the runtime folder ($XDG_RUNTIME_DIR), socket mode
// 0600, and appends every line it takes, followed by a newline, to
// $PAVLON_DEBUG_RECEIVER_OUT. Each start appends its pid to
// $PAVLON_DEBUG_RECEIVER_STARTS. $PAVLON_DEBUG_RECEIVER_DELAY_MS delays the
// socket (a slow viewer); $PAVLON_DEBUG_RECEIVER_NOSOCKET never makes one.
// Ends on SIGTERM and removes its socket; ends by itself once the runtime
// folder is gone or the X server of $DISPLAY no longer takes connections,
// so that a test that never got to stop it leaves nothing running.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }
// Wakes the waits once a second to look for the runtime folder.
void OnAlarm(int) { alarm(1); }

// The session's X server through its local socket; true without a display.
bool DisplayAlive() {
  const char* display = getenv("DISPLAY");
  if (!display || display[0] != ':') return true;
  const std::string path = "/tmp/.X11-unix/X" + std::string(display + 1, strcspn(display + 1, "."));
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return true;
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const bool alive = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EINTR;
  close(fd);
  return alive;
}

bool Orphaned(const char* run) { return access(run, F_OK) != 0 || !DisplayAlive(); }

void Append(const char* file, const std::string& text) {
  if (!file || !*file) return;
  const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());
  close(fd);
}
}  // namespace

int main() {
  const char* run = getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return 2;
  Append(getenv("PAVLON_DEBUG_RECEIVER_STARTS"), std::to_string(getpid()) + "\n");
  if (const char* d = getenv("PAVLON_DEBUG_RECEIVER_DELAY_MS")) usleep(useconds_t(atoi(d)) * 1000);

  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction alarmAction {};
  alarmAction.sa_handler = OnAlarm;  // no SA_RESTART: accept and pause return
  sigaction(SIGALRM, &alarmAction, nullptr);
  alarm(1);
  if (getenv("PAVLON_DEBUG_RECEIVER_NOSOCKET")) {
    while (!g_stop && !Orphaned(run)) pause();
    return 0;
  }

  const std::string path = std::string(run) + "/TfrmDebugInformation";
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return 2;
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.c_str(), path.size());
  const int srv = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  umask(077);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid()) unlink(path.c_str());
  if (srv < 0 || bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 3;
  chmod(path.c_str(), 0600);
  if (listen(srv, 8) != 0) return 3;

  while (!g_stop && !Orphaned(run)) {
    const int c = accept4(srv, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
      close(c);
      continue;
    }
    std::string line;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(c, buf, sizeof buf);
      if (n < 0 && errno == EINTR && !Orphaned(run)) continue;
      if (n <= 0) break;
      line.append(buf, size_t(n));
    }
    Append(getenv("PAVLON_DEBUG_RECEIVER_OUT"), line + "\n");
    close(c);  // tells the sender the line was taken
  }
  unlink(path.c_str());
  return 0;
}
