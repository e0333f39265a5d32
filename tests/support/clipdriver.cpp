// Drives the clipboard manager for the end-to-end tests: reads one command a
// line on stdin and answers one line on stdout; every clipboard change the
// manager reports is printed as "change N".
//   save NAME | restore NAME | capture NAME | readcapture NAME | read TARGET | secret | quit
// capture reads the clipboard at once; readcapture as the main window does:
// read off the GUI thread, then captured from that reading.
// NAME is a file in the data folder, which "ready FOLDER" names at start.

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <functional>

#include "clipboard/umgrClipboard.h"
#include "store/PvClipListRec.h"
#include "platform/Platform.h"
#include "platform/IClipboardService.h"
#include "platform/posix/SystemInfo.h"
#include "platform/x11/X11Clipboard.h"
#include "store/umgrIni.h"
#include "tests/support/DriverInput.h"

namespace {
void Say(const QByteArray& line) {
  fwrite(line.constData(), 1, size_t(line.size()), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TPlatform platform;
  platform.System = CreatePosixSystemInfo();
  platform.Clipboard = CreateX11ClipboardService();
  const bool real = platform.Clipboard != nullptr;
  SetPlatform(std::move(platform));
  if (!real) {
    Say("error no X11 clipboard");
    return 2;
  }
  const QString folder = TINIManager::GetDataFolder();

  int changes = 0;
  TPvClipboardManager* manager = GetClipboardManager();
  manager->OnClipboardChange = [&changes](TPvClipboardManager*) { Say("change " + QByteArray::number(++changes)); };
  manager->SetViewerEnabled(true);
  Say("ready " + folder.toUtf8());

  ReadStdinLines([&](const QByteArray& raw) {
    const QByteArray line = raw.trimmed();
    const qsizetype space = line.indexOf(' ');
    const QByteArray command = space < 0 ? line : line.left(space);
    const QString name = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
    const QString path = name.startsWith(QLatin1Char('/')) ? name : folder + name;
    // Every reading goes the capture's way: asynchronously, answered when it ends.
    if (command == "save") {
      manager->ReadClipboard([manager, path](TClipboardSnapshot snapshot) {
        Say("save " + QByteArray::number(manager->SaveClipboard(path, snapshot)));
      });
    } else if (command == "restore") {
      Say("restore " + QByteArray::number(manager->RestoreClipboard(path)));
    } else if (command == "capture" || command == "readcapture") {
      auto report = [command, path](const std::function<int(TPvClipListRec&)>& capture) {
        TPvClipListRec clip;
        clip.FileName = path;
        clip.ClipType = 7;  // shows whether capture set it
        QJsonObject out;
        out["rc"] = capture(clip);
        out["type"] = clip.ClipType;
        out["content"] = clip.Content;
        if (clip.Bitmap) {
          out["width"] = clip.Bitmap->width();
          out["height"] = clip.Bitmap->height();
        }
        Say(command + " " + QJsonDocument(out).toJson(QJsonDocument::Compact));
      };
      const bool tellTooLarge = command == "readcapture";
      manager->ReadClipboard([manager, report, tellTooLarge](TClipboardSnapshot snapshot) {
        report([&](TPvClipListRec& clip) {
          return tellTooLarge && TPvClipboardManager::TooLarge(snapshot) ? 2 : manager->CaptureClip(clip, snapshot);
        });
      });
    } else if (command == "read") {  // one target's size, nothing written: the transfer alone
      const uint32_t format = GetPlatform().Clipboard->RegisterFormat(name.toUtf8());
      manager->ReadClipboard([format](TClipboardSnapshot snapshot) {
        const TClipboardItem* item = snapshot.Complete ? snapshot.Find(format) : nullptr;
        Say("read " + QByteArray::number(item && item->Data ? item->Data->size() : -1));
      });
    } else if (command == "secret") {
      manager->ReadClipboard([](TClipboardSnapshot snapshot) {
        Say("secret " + QByteArray::number(TPvClipboardManager::IsSecret(snapshot) ? 1 : 0));
      });
    } else if (command == "quit") {
      app.quit();
    } else {
      Say("error unknown command");
    }
  });
  const int rc = app.exec();
  FreeClipboardManager();
  return rc;
}
