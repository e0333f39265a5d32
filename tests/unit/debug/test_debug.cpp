// The debug channel against a listener of the test's own in a private
// runtime folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>

#include "diag/VMDebugManager.h"

namespace {
// Takes lines the way the viewer does: one per connection, read to the end.
class TListener {
public:
  explicit TListener(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed addr supplies the terminating null, so the path has to be shorter than sun_path.
    memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) ADD_FAILURE() << "bind";
    chmod(name.constData(), 0600);
    thread_ = std::thread([this] {
      for (;;) {
        // shutdown in the destructor makes this accept return; stop_ is checked too, so a
        // connection arriving at that moment ends the loop as well.
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0 || stop_) {
          if (c >= 0) close(c);
          return;
        }
        QByteArray line;
        char buf[256];
        ssize_t n;
        while ((n = read(c, buf, sizeof buf)) > 0) line.append(buf, n);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.push_back(line);
        }
        // Closed after the line is stored: a sender that waits for the end of the connection then
        // finds its line in Lines().
        close(c);
      }
    });
    path_ = path;
  }
  ~TListener() {
    // The order matters: the flag is set before shutdown wakes the thread, the thread is joined
    // before its descriptor is closed, and the name is removed last.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
    QFile::remove(path_);
  }
  std::vector<QByteArray> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

private:
  int fd_ = -1;
  QString path_;
  std::atomic<bool> stop_{false};
  // Started in the constructor's body, when mutex_ and lines_, declared after it, already exist.
  std::thread thread_;
  std::mutex mutex_;
  std::vector<QByteArray> lines_;
};

class DebugChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(run.isValid());
    // The folder is the owner's alone. The variables below are set for the whole process, so an
    // inherited viewer path is removed to keep a test from starting a real program.
    QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
    qunsetenv("PAVLON_DEBUG_VIEWER");
  }
  void TearDown() override { qunsetenv("PAVLON_DEBUG_VIEWER"); }
  QString SocketPath() const { return run.path() + QStringLiteral("/TfrmDebugInformation"); }
  QTemporaryDir run;
};

// The file name is what follows the last slash or backslash, and a null file gives an empty name.
// The message is not treated as a pattern, so %1 and %2 come out as they went in.
TEST(DebugPayload, FormatsMessageFileWithoutFolderAndLine) {
  struct TCase {
    const char* Message;
    const char* File;
    int Line;
    const char* Payload;
  } cases[] = {
      {"Unpaired EndUpdate", "/build/pavlon/cliplist/ufmeMainVST.cpp", 430, "Unpaired EndUpdate (ufmeMainVST.cpp, line 430)"},
      {"x", "C:\\src\\VirtualTrees.pas", 7, "x (VirtualTrees.pas, line 7)"},
      {"plain", "main.cpp", 1, "plain (main.cpp, line 1)"},
      {"no file", nullptr, 0, "no file (, line 0)"},
      {"holds %1 and %2", "a/b.cpp", 9, "holds %1 and %2 (b.cpp, line 9)"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DebugAssertPayload(QString::fromUtf8(c.Message), c.File, c.Line), QString::fromUtf8(c.Payload));
}

TEST_F(DebugChannelTest, FailedCheckBecomesExactlyOneLine) {
  TListener viewer(SocketPath());
  DebugAssertHandler(QStringLiteral("Unpaired EndUpdate"), "/src/cliplist/ufmeMainVST.cpp", 430, nullptr);
  // The call returns once the viewer has taken the line.
  EXPECT_EQ(viewer.Lines(), std::vector<QByteArray>{"TMessageSendReceive Unpaired EndUpdate (ufmeMainVST.cpp, line 430)"});
  SendDebugMessage(QStringLiteral("second"));
  EXPECT_EQ(viewer.Lines().size(), 2u);
  EXPECT_EQ(viewer.Lines()[1], QByteArray("TMessageSendReceive second"));
}

TEST_F(DebugChannelTest, ToolkitWarningsAreSentAndStillPrinted) {
  TListener viewer(SocketPath());
  InstallDebugAssertHandler();
  InstallDebugAssertHandler();  // once per process: no double lines
  // A warning is sent with its arguments filled in, 3 for %d; the debug message after it is not
  // sent, so one line is left.
  qWarning("toolkit check %d failed", 3);
  qDebug("chatter is not a failed check");
  const auto lines = viewer.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].startsWith("TMessageSendReceive toolkit check 3 failed (")) << lines[0].constData();
  EXPECT_TRUE(lines[0].endsWith(")"));
}

TEST_F(DebugChannelTest, RefusesSocketsThatAreNotTheViewersOfThisUser) {
  struct TCase {
    const char* What;
    bool NeedsRoot;  // handing a socket to another user
    std::function<void(const QString&)> Tamper;
  } cases[] = {
      {"a plain file in its place", false, [](const QString& p) {
         QFile::remove(p);
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       }},
      {"a socket of another user", true, [](const QString& p) {
         ASSERT_EQ(chown(QFile::encodeName(p).constData(), 4242, 4242), 0);
       }},
  };
  for (const TCase& c : cases) {
    // chown to another user needs root, so without it that case is skipped.
    if (c.NeedsRoot && geteuid() != 0) continue;
    TListener viewer(SocketPath());
    c.Tamper(SocketPath());
    // The listener still accepts on its own descriptor, so an empty list means that nothing was
    // sent to it.
    SendDebugMessage(QStringLiteral("secret"));
    EXPECT_TRUE(viewer.Lines().empty()) << c.What;
    QFile::remove(SocketPath());
  }
}

TEST_F(DebugChannelTest, NoViewerMeansNothingHappens) {
  const QString marker = run.path() + QStringLiteral("/ran");
  const QString script = run.path() + QStringLiteral("/viewer.sh");
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
  f.close();
  const char* notStartable[] = {
      "",                                           // no setting
      "/nonexistent/VMDebugInfomation",             // missing
      "viewer.sh",                                  // relative
  };
  for (const char* path : notStartable) {
    qputenv("PAVLON_DEBUG_VIEWER", path);
    EXPECT_EQ(StartDebugViewer(), -1) << path;
    SendDebugMessage(QStringLiteral("lost"));
  }
  // Not executable, and a "path" a shell would run: neither is started.
  qputenv("PAVLON_DEBUG_VIEWER", QFile::encodeName(script));
  EXPECT_EQ(StartDebugViewer(), -1);
  // If the value went through a shell, the part after the semicolon would create the marker; taken
  // as one path it names no file.
  qputenv("PAVLON_DEBUG_VIEWER", QFile::encodeName(script + QStringLiteral(";touch ") + marker));
  EXPECT_EQ(StartDebugViewer(), -1);
  EXPECT_FALSE(QFile::exists(marker));
  // Startable but it never listens: started once, the line is dropped after the wait.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("PAVLON_DEBUG_VIEWER", QFile::encodeName(script));
  EXPECT_EQ(StartDebugViewer(), -1);
  // The script runs as a process of its own and may finish after StartDebugViewer has returned, so
  // its marker is awaited for up to 200 * 10 ms = 2 s. The -1 above means that no listener
  // appeared, not that nothing was started.
  for (int i = 0; i < 200 && !QFile::exists(marker); ++i) usleep(10000);
  EXPECT_TRUE(QFile::exists(marker));
}
}  // namespace
