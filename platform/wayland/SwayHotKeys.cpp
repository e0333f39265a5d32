#include "platform/wayland/SwayHotKeys.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/wayland/SwayBindings.h"
#include "platform/wayland/WaylandConnection.h"

namespace {

constexpr uint32_t RunCommand = 0, Subscribe = 2, GetConfig = 9;
constexpr uint32_t WorkspaceEvent = 0x80000000, BindingEvent = 0x80000005;
constexpr int kReplyMs = 1000;
const char Magic[] = "i3-ipc";
// After the magic come two 32-bit fields, payload length and message type, making a header of 14
// bytes.
constexpr size_t MagicSize = 6, HeaderSize = MagicSize + 8;
constexpr uint32_t kMaxPayload = 16u << 20;

int Connect(const QByteArray& path) {
  sockaddr_un addr{};
  // A path that fills sun_path completely is refused too, which leaves room for the terminating
  // zero supplied by the cleared structure.
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof addr.sun_path) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

QByteArray Frame(uint32_t type, const QByteArray& payload) {
  QByteArray f(Magic, MagicSize);
  // Both numbers go out in the machine's own byte order, as the protocol has it.
  const uint32_t len = static_cast<uint32_t>(payload.size());
  f.append(reinterpret_cast<const char*>(&len), 4);
  f.append(reinterpret_cast<const char*>(&type), 4);
  return f + payload;
}

// Takes one whole message off the front of buffer; false while incomplete.
// A buffer that does not start with the magic is dropped (bad = true).
bool TakeMessage(QByteArray& buffer, uint32_t& type, QByteArray& payload, bool& bad) {
  bad = false;
  if (buffer.size() < static_cast<qsizetype>(HeaderSize)) return false;
  if (std::memcmp(buffer.constData(), Magic, MagicSize) != 0) { bad = true; return false; }
  uint32_t len = 0;
  std::memcpy(&len, buffer.constData() + MagicSize, 4);
  std::memcpy(&type, buffer.constData() + MagicSize + 4, 4);
  // A length beyond 16 MiB is treated like a broken stream instead of waiting for that much data.
  if (len > kMaxPayload) { bad = true; return false; }
  // Nothing is removed until the whole message is there: with a payload of 20 bytes, a buffer of
  // 30 stays untouched until it holds 34.
  if (buffer.size() < static_cast<qsizetype>(HeaderSize + len)) return false;
  payload = buffer.mid(HeaderSize, len);
  buffer.remove(0, static_cast<qsizetype>(HeaderSize + len));
  return true;
}

class TSwayHotKeys final : public IHotKeyService {
public:
  explicit TSwayHotKeys(std::shared_ptr<TWaylandConnection> link) : FLink(std::move(link)) {}
  ~TSwayHotKeys() override {
    // Bindings outlive the client that made them: a nop left behind would
    // swallow the key for every program.
    if (!FSuspended)
      for (auto it = FBound.cbegin(); it != FBound.cend(); ++it) Command(RunCommand, "unbindsym " + it.value().toUtf8());
    Disconnect();
  }

  bool Init() { return Connect(); }

  void SetHandler(std::function<void(int)> handler) override { FHandler = std::move(handler); }

  bool Register(int id, uint32_t modifiers, uint32_t virtualKey) override {
    const QString combo = SwayCombo(modifiers, virtualKey);
    const QString norm = NormalizeSwayCombo(combo);
    if (norm.isEmpty() || FTaken.contains(norm)) return false;
    // The same identifier is passed over, so a hotkey can be registered again with its own
    // combination.
    for (auto it = FBound.cbegin(); it != FBound.cend(); ++it)
      if (it.key() != id && NormalizeSwayCombo(it.value()) == norm) return false;
    // Drops this identifier's former binding first. If the new bindsym is then refused, the
    // identifier is left with no hotkey at all.
    Unregister(id);
    // While suspended the binding is made when the suspension ends.
    if (!FSuspended && !Run("bindsym --no-repeat " + combo + " " + HotKeyCommand(id))) return false;
    FBound.insert(id, combo);
    return true;
  }

  bool Unregister(int id) override {
    auto it = FBound.find(id);
    if (it == FBound.end()) return false;
    // During a suspension sway has no binding to remove, only the entry goes.
    if (!FSuspended) Run("unbindsym " + it.value());
    FBound.erase(it);
    return true;
  }

  // A compositor binding takes the key ahead of every window: a shortcut
  // field records only with the bindings gone.
  void SetSuspended(bool suspended) override {
    if (suspended == FSuspended) return;
    FSuspended = suspended;
    std::vector<int> refused;
    for (auto it = FBound.cbegin(); it != FBound.cend(); ++it) {
      if (suspended)
        Run("unbindsym " + it.value());
      else if (!Bind(it.key()))
        refused.push_back(it.key());
    }
    Refuse(refused);
  }

  void SetRefusedHandler(std::function<void(int)> handler) override { FRefusedHandler = std::move(handler); }

  // sway matches the keys of our own virtual keyboard against its bindings
  // like any keyboard's, and a binding mode would be the whole seat's: a
  // stroke equal to one of our bindings (a terminal's Ctrl+Shift+C under the
  // global Copy) goes out with that binding removed, and it is made again
  // once sway has handled the keys.
  void PassThrough(uint32_t modifiers, uint32_t virtualKey, const std::function<void()>& send) override {
    const QString norm = NormalizeSwayCombo(SwayCombo(modifiers, virtualKey));
    std::vector<int> lifted;
    if (!FSuspended && !norm.isEmpty())
      for (auto it = FBound.cbegin(); it != FBound.cend(); ++it)
        if (NormalizeSwayCombo(it.value()) == norm && Run("unbindsym " + it.value())) lifted.push_back(it.key());
    send();
    if (lifted.empty()) return;
    if (FLink) FLink->Roundtrip();
    std::vector<int> refused;
    for (int id : lifted)
      if (!Bind(id)) refused.push_back(id);
    Refuse(refused);
  }

private:
  bool Connect() {
    const QByteArray path = qgetenv("SWAYSOCK");
    FCommands = ::Connect(path);
    FEvents = ::Connect(path);
    if (FCommands < 0 || FEvents < 0) {
      Disconnect();
      return false;
    }
    // A reload is told as a workspace event; it drops every runtime binding.
    const QByteArray sub = Frame(Subscribe, "[\"binding\",\"workspace\"]");
    if (!ReadTaken() || write(FEvents, sub.constData(), static_cast<size_t>(sub.size())) != sub.size()) {
      Disconnect();
      return false;
    }
    FNotifier.reset(new QSocketNotifier(FEvents, QSocketNotifier::Read));
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, &FContext, [this] { ReadEvents(); });
    return true;
  }

  void Disconnect() {
    FNotifier.reset();
    FBuffer.clear();
    if (FEvents >= 0) close(FEvents);
    if (FCommands >= 0) close(FCommands);
    FEvents = FCommands = -1;
  }

  // The combinations the user's configuration binds, as sway now has it.
  bool ReadTaken() {
    QByteArray reply;
    if (!Command(GetConfig, {}, &reply)) return false;
    FTaken = BoundCombos(QJsonDocument::fromJson(reply).object().value("config").toString());
    return true;
  }

  bool Bind(int id) {
    const QString combo = FBound.value(id);
    if (combo.isEmpty() || FTaken.contains(NormalizeSwayCombo(combo))) return false;
    return Run("bindsym --no-repeat " + combo + " " + HotKeyCommand(id));
  }

  void Refuse(const std::vector<int>& ids) {
    for (int id : ids) {
      FBound.remove(id);
      if (FRefusedHandler) FRefusedHandler(id);
    }
  }

  // Every kept binding made again, with the configuration read anew, after a
  // reload; one that the user's configuration now takes is refused.
  void BindAgain() {
    ReadTaken();
    if (FSuspended) return;
    std::vector<int> refused;
    for (auto it = FBound.cbegin(); it != FBound.cend(); ++it)
      if (!Bind(it.key())) refused.push_back(it.key());
    Refuse(refused);
  }

  bool Run(const QString& command) {
    QByteArray reply;
    if (!Command(RunCommand, command.toUtf8(), &reply)) return false;
    // sway answers with an array holding one result per command; each call here sends a single
    // command, so the first result decides.
    const QJsonArray results = QJsonDocument::fromJson(reply).array();
    return !results.isEmpty() && results.first().toObject().value("success").toBool();
  }

  // One request and its reply on the command socket, within kReplyMs.
  bool Command(uint32_t type, const QByteArray& payload, QByteArray* reply = nullptr) {
    if (FCommands < 0) return false;
    const QByteArray f = Frame(type, payload);
    if (write(FCommands, f.constData(), static_cast<size_t>(f.size())) != f.size()) return false;
    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      uint32_t got = 0;
      QByteArray body;
      bool bad = false;
      if (TakeMessage(buffer, got, body, bad)) {
        // A message of another type is skipped, and the loop goes on with what remains in the
        // buffer.
        if (got != type) continue;
        if (reply) *reply = body;
        return true;
      }
      if (bad) return false;
      // The limit covers the whole exchange, not each wait: if the first part of a reply took 300
      // ms, 700 ms remain for the rest.
      const qint64 left = kReplyMs - clock.elapsed();
      if (left <= 0) return false;
      pollfd p{FCommands, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      char chunk[65536];
      const ssize_t n = read(FCommands, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, n);
    }
  }

  void ReadEvents() {
    char chunk[65536];
    const ssize_t n = read(FEvents, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // sway went away, and the Wayland connection with it: Pavlon ends.
      FNotifier->setEnabled(false);
      return;
    }
    FBuffer.append(chunk, n);
    uint32_t type = 0;
    QByteArray body;
    bool bad = false;
    bool reloaded = false;
    while (TakeMessage(FBuffer, type, body, bad)) {
      if (type == WorkspaceEvent)
        reloaded = reloaded || QJsonDocument::fromJson(body).object().value("change").toString() == "reload";
      if (type != BindingEvent) continue;
      const int id = HotKeyOfBindingEvent(body);
      if (id && FBound.contains(id) && FHandler) {
        QMetaObject::invokeMethod(&FContext, [this, id] { if (FHandler) FHandler(id); }, Qt::QueuedConnection);
      }
    }
    if (bad) FBuffer.clear();
    if (reloaded) BindAgain();
  }

  std::shared_ptr<TWaylandConnection> FLink;
  int FCommands = -1;
  int FEvents = -1;
  QObject FContext;
  std::unique_ptr<QSocketNotifier> FNotifier;
  QByteArray FBuffer;
  QSet<QString> FTaken;
  // Holds combinations as given to bindsym, so that unbindsym repeats the same spelling;
  // comparisons normalise them first.
  QHash<int, QString> FBound;
  std::function<void(int)> FHandler;
  std::function<void(int)> FRefusedHandler;
  bool FSuspended = false;
};

}  // namespace

std::shared_ptr<IHotKeyService> CreateSwayHotKeyService(std::shared_ptr<TWaylandConnection> link) {
  auto s = std::make_shared<TSwayHotKeys>(std::move(link));
  if (!s->Init()) return nullptr;
  return s;
}
