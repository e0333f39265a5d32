// Costs of the clip list with many clips: start-up loading (store read,
// rows, selection, hotkey registration) and appending clips one by one as
// captures do. Both should grow linearly with the number of clips.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cliplist/ufmeMainVST.h"
#include "diag/ufrmLog.h"
#include "app/RealPlatform.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

namespace {

// Writes a store of n text clips, each with a content file and a shortcut.
void WriteStore(int n) {
  const QString folder = TINIManager::GetDataFolder();
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<velmorant><clip>";
  for (int i = 0; i < n; ++i) {
    const QString path = folder + QStringLiteral("clip%1").arg(i);
    QFile f(path);
    // A content file left by an earlier call is kept: after a run with 1000 clips, a call for
    // 10000 creates only the other 9000.
    if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write("x");
    // Odd clips get a paste shortcut, even ones 0. The value repeats every 12 clips: clips 1 and
    // 13 both get 0x4000 + 0x70 + 1 = 16497, so only six different shortcuts occur.
    xml += QStringLiteral("<data FileName=\"%1\" Type=\"0\" ShortCutCopy=\"0\" ShortCutCut=\"0\" ShortCutPaste=\"%2\">"
                          "<Content><![CDATA[clip text %3]]></Content></data>")
               .arg(path)
               .arg(i % 2 ? 0x4000 + 0x70 + (i % 12) : 0)
               .arg(i)
               .toUtf8();
  }
  xml += "</clip></velmorant>";
  QFile f(folder + QStringLiteral("clipdata.xml"));
  if (f.open(QIODevice::WriteOnly)) f.write(xml);
}

void BM_LoadClips(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WriteStore(n);
  for (auto _ : state) {
    auto frame = std::make_unique<TfmeMainVST>();
    frame->LoadClips();
    benchmark::DoNotOptimize(frame->RowCount());
    // Tearing down is kept out of the time. Freeing the XML manager and the log form as well lets
    // the next iteration begin without them, as a program start does.
    state.PauseTiming();
    frame.reset();
    FreeXMLManager();
    FreeLogForm();
    state.ResumeTiming();
  }
  // Gives Complexity() the n against which it fits the times of both sizes.
  state.SetComplexityN(n);
}
BENCHMARK(BM_LoadClips)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AppendClips(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // One content file serves every appended clip, so creating files is not part of the measured
  // time.
  const QString content = TINIManager::GetDataFolder() + QStringLiteral("appended");
  QFile f(content);
  if (f.open(QIODevice::WriteOnly)) f.write("x");
  f.close();
  for (auto _ : state) {
    auto frame = std::make_unique<TfmeMainVST>();
    for (int i = 0; i < n; ++i) {
      TPvClipListRec* clip = frame->AddClip(content);
      // Content is filled in before RefreshClip, so that the refresh works on the final text.
      clip->Content = QStringLiteral("text");
      frame->RefreshClip(clip, false);
    }
    benchmark::DoNotOptimize(frame->RowCount());
    state.PauseTiming();
    frame.reset();
    FreeLogForm();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_AppendClips)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  // Set before the application and the platform are created, so that data paths taken from it fall
  // in the temporary folder, which is removed when home goes out of scope.
  qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallRealPlatform();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeXMLManager();
  FreeINIManager();
  FreeLogForm();
  return 0;
}
