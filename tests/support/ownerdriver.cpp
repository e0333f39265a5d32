// Names the programs behind the clipboard for the end-to-end tests: every
// change is printed as "change gone=G own=O pid=P process=NAME names=A|B",
// and with "keep" the driver is the session's clipboard manager, printing
// "kept TEXT" (the handed-over UTF8_STRING) for each hand-over.
//   focused | keep | keep-none (refuses every program) | stop | quit
#include <QApplication>
#include <cstdio>

#include "platform/IClipboardOwners.h"
#include "platform/IClipboardService.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11ClipboardOwners.h"
#include "tests/support/DriverInput.h"

namespace {
void Say(const QByteArray& line) {
  fwrite(line.constData(), 1, size_t(line.size()), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

QByteArray Describe(const TProgramIdentity& p) {
  return "pid=" + QByteArray::number(p.Pid) + " process=" + p.Process.toUtf8() +
         " names=" + p.Names.join(QLatin1Char('|')).toUtf8();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::shared_ptr<IClipboardService> clipboard = CreateX11ClipboardService();
  const std::shared_ptr<IClipboardOwners> owners = CreateX11ClipboardOwners();
  if (!clipboard || !owners) {
    Say("error no X11");
    return 2;
  }
  clipboard->SetChangeHandler([&] {
    const TClipboardChangeOwner owner = owners->OwnerOfChange(clipboard->ChangeTime());
    Say("change known=" + QByteArray::number(owner.Known) + " gone=" + QByteArray::number(owner.Gone) +
        " own=" + QByteArray::number(owner.Own) + " " + Describe(owner.Program));
  });
  clipboard->StartMonitoring();
  owners->SetWatching(true);
  Say("ready");
  ReadStdinLines([&](const QByteArray& raw) {
    const QByteArray line = raw.trimmed();
    if (line == "focused") {
      Say("focused " + Describe(owners->FocusedProgram()));
    } else if (line == "keep" || line == "keep-none") {
      const bool all = line == "keep";
      const bool ok = owners->StartKeeping([all](const TProgramIdentity&) { return all; },
                                           [](TClipboardSnapshot snapshot) {
                                             QByteArray text = "<none>";
                                             for (const TClipboardItem& item : snapshot.Items)
                                               if (item.Name == "UTF8_STRING" && item.Data) text = *item.Data;
                                             Say("kept " + text);
                                           });
      Say(ok ? "keeping" : "not keeping");
    } else if (line == "stop") {
      owners->StopKeeping();
      Say("stopped");
    } else if (line == "quit") {
      QCoreApplication::quit();
    } else {
      Say("error unknown command");
    }
  });
  return app.exec();
}
