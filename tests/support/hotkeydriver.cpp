// Drives the real X11 hotkeys and key injection for the end-to-end tests.
//   pavlon_hotkeydriver            reads commands from stdin, one a line:
//   pavlon_hotkeydriver --kglobalaccel   the same on KDE's KGlobalAccel (keys
//                                        of its own are not sent there)
//     register NUMBER ACTION SHORTCUT   RegisterGlobalHotKey, then its log rows
//     unregister ID                     UnregisterGlobalHotKey, then its log rows
//     stroke KEY [DELAY]                on every hotkey from now on, DELAY ms later (0):
//                                       SendHotKeyStroke(the hotkey) of SendKeyStroke(KEY, Ctrl)
//   and writes "READY", "LOG kind code message", "DONE" after each command and
//   "HOTKEY id" for every hotkey delivered.
//   pavlon_hotkeydriver --keys-down   prints the keycodes down now and ends.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "clipboard/umgrGlobalHotKey.h"
#include "diag/OperationLog.h"
#include "platform/Platform.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Keyboard.h"
#ifdef PAVLON_WAYLAND
#include "platform/wayland/KGlobalAccelHotKeys.h"
#endif
#include "tests/support/DriverInput.h"

namespace {

int g_logShown = 0;

void PrintNewLogRows() {
  TOperationLog* log = &GetOperationLog();
  for (; g_logShown < log->RowCount(); ++g_logShown) {
    const TLogInfo& r = log->Row(g_logShown);
    std::printf("LOG %d %d %s\n", r.Kind, r.Code, r.Message.toStdString().c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--keys-down") {
    auto link = TX11KeyboardLink::Get();
    if (!link) return 2;
    const std::vector<bool> down = link->KeysDown();
    for (int k = 0; k < 256; ++k)
      if (down[k]) std::printf("%d\n", k);
    return 0;
  }

  TPlatform p;
#ifdef PAVLON_WAYLAND
  if (argc > 1 && std::string(argv[1]) == "--kglobalaccel") {
    p.HotKeys = CreateKGlobalAccelHotKeyService(nullptr);
    p.Keyboard = std::make_shared<TNullKeyInjector>();
  }
#endif
  if (!p.HotKeys) {
    p.HotKeys = CreateX11HotKeyService();
    p.Keyboard = CreateX11KeyInjector();
  }
  if (!p.HotKeys || !p.Keyboard) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  SetPlatform(std::move(p));

  std::map<int, int> shortCutOf;  // identifier -> shortcut
  int strokeKey = 0, strokeDelay = 0;
  SetGlobalHotKeyHandler([&](int id) {
    std::printf("HOTKEY %d\n", id);
    std::fflush(stdout);
    if (!strokeKey) return;
    // The delay stands for a program slower than the user's hand.
    QTimer::singleShot(strokeDelay, &app, [&, id, key = strokeKey] {
      SendHotKeyStroke(shortCutOf[id], [key] {
        SendKeyStroke(static_cast<uint16_t>(key), ssCtrl, false);
        return true;
      });
    });
  });

  ReadStdinLines([&](const QByteArray& raw) {
    const std::string line = raw.toStdString();
    char cmd[32] = {};
    int a = 0, b = 0, c = 0;
    const int got = std::sscanf(line.c_str(), "%31s %i %i %i", cmd, &a, &b, &c);
    const std::string command = got > 0 ? cmd : "";
    if (command == "register" && got == 4) {
      RegisterGlobalHotKey(a, b, c);
      shortCutOf[b < 0 ? a : MakeHotKeyId(a, b)] = c;
    } else if (command == "unregister" && got == 2) {
      UnregisterGlobalHotKey(a);
    } else if (command == "stroke" && got >= 2) {
      strokeKey = a;
      strokeDelay = got >= 3 ? b : 0;
    }
    PrintNewLogRows();
    std::printf("DONE\n");
    std::fflush(stdout);
  });
  std::printf("READY\n");
  std::fflush(stdout);
  const int rc = app.exec();
  SetPlatform(NullPlatform());
  return rc;
}
