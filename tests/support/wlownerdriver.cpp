// A Wayland clipboard owner for the tests: offers each MIME=FILE of its
// arguments with the file's bytes, says "owned" once the compositor has the
// selection, and serves it until its stdin closes.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "platform/IClipboardService.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandConnection.h"
#include "tests/support/DriverInput.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  auto link = TWaylandConnection::Get();
  auto clipboard = link ? CreateWaylandClipboardService(link) : nullptr;
  if (!clipboard) {
    std::fprintf(stderr, "wlownerdriver: no Wayland data-control\n");
    return 1;
  }
  TClipboardSnapshot set;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    const qsizetype eq = arg.lastIndexOf('=');  // MIME names may hold '='
    QFile f(QString::fromLocal8Bit(arg.mid(eq + 1)));
    if (eq <= 0 || !f.open(QIODevice::ReadOnly)) return 2;
    TClipboardItem item;
    item.Format = clipboard->RegisterFormat(arg.left(eq));
    item.Data = f.readAll();
    set.Items.push_back(std::move(item));
  }
  if (!clipboard->Offer(set)) return 3;
  link->Roundtrip();
  std::printf("owned\n");
  std::fflush(stdout);
  ReadStdinLines([](const QByteArray&) {});
  return app.exec();
}
