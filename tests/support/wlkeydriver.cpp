// A virtual keyboard of the tests' own on a Wayland compositor (KWin's fake
// input where there is no virtual keyboard), kept for the whole test as a
// person's keyboard is. Commands on stdin, one per line:
//   tap VK[,VK...]   presses the virtual keys in order, releases them in reverse
//   press VK[,VK...] presses the virtual keys in order and holds them
//   release VK[,...] releases them in reverse order
//   type TEXT        taps each ASCII letter, digit or space of TEXT
// Each command answers "ok" once the compositor has handled it.
#include <QCoreApplication>
#include <cstdio>

#include "platform/IKeyInjector.h"
#include "platform/wayland/KWinKeyboard.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeyboard.h"
#include "tests/support/DriverInput.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  auto link = TWaylandConnection::Get();
  auto keys = link ? CreateWaylandKeyInjector(link) : nullptr;
  if (!keys && link) keys = CreateKWinKeyInjector(link);
  if (!keys) {
    std::fprintf(stderr, "wlkeydriver: no Wayland virtual keyboard\n");
    return 1;
  }
  link->Roundtrip();
  std::printf("ready\n");
  std::fflush(stdout);
  auto press = [&](const QList<uint8_t>& vks) {
    for (uint8_t vk : vks) keys->KeyEvent(vk, static_cast<uint8_t>(keys->MapVirtualKey(vk)), 0);
  };
  auto release = [&](const QList<uint8_t>& vks) {
    for (auto it = vks.rbegin(); it != vks.rend(); ++it)
      keys->KeyEvent(*it, static_cast<uint8_t>(keys->MapVirtualKey(*it)), IKeyInjector::KeyUp);
  };
  auto tap = [&](const QList<uint8_t>& vks) {
    press(vks);
    release(vks);
  };
  auto keysOf = [](const QByteArray& list) {
    QList<uint8_t> vks;
    for (const QByteArray& v : list.split(',')) vks.append(static_cast<uint8_t>(v.trimmed().toUInt(nullptr, 0)));
    return vks;
  };
  ReadStdinLines([&](const QByteArray& line) {
    if (line.startsWith("tap ")) {
      tap(keysOf(line.mid(4)));
    } else if (line.startsWith("press ")) {
      press(keysOf(line.mid(6)));
    } else if (line.startsWith("release ")) {
      release(keysOf(line.mid(8)));
    } else if (line.startsWith("type ")) {
      for (char c : line.mid(5)) {
        if (c >= 'a' && c <= 'z') tap({static_cast<uint8_t>(c - 'a' + 'A')});
        else if (c >= 'A' && c <= 'Z') tap({0x10, static_cast<uint8_t>(c)});
        else if ((c >= '0' && c <= '9') || c == ' ') tap({static_cast<uint8_t>(c)});
      }
    }
    link->Roundtrip();
    std::printf("ok\n");
    std::fflush(stdout);
  });
  return app.exec();
}
