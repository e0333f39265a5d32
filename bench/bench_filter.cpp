// What a user waits for after a key press in the filter line with 10,000
// clips: the filter applied, the grid's rows hidden or shown, the first match
// selected and the grid painted again. Each iteration is one key of the cycle
// "b", "a", "n", Backspace x3: the first key hides most rows, the narrowing
// keys hide a few more, the last Backspace shows all 10,000 again.
//
//   build/bench/bench_filter --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise (for
// example xcb under Xvfb, to include the X server's side of the painting).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <vector>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "cliplist/ClipListModel.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/ufrmLog.h"
#include "app/RealPlatform.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

namespace {

// Texts like a clipboard history's: words of mixed languages, 10 to 200
// characters, now and then a URL or a line of code.
QString ClipText(QRandomGenerator& random) {
  static const char* const words[] = {"the", "meeting", "banana", "report", "split", "config", "https://example.org/a?b=c",
                                      "int main()", "안녕하세요", "회의록", "주소", "Привет", "données", "merge", "branch",
                                      "password", "invoice", "2026-12-23", "TODO", "fix", "release", "note", "call"};
  const int length = 10 + int(random.bounded(190));
  QString text;
  while (text.size() < length) {
    if (!text.isEmpty()) text += u' ';
    text += QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
  }
  return text.left(length);
}

void BM_FilterKeyPress(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QRandomGenerator random(16);
  const QString content = TINIManager::GetDataFolder() + QStringLiteral("bench-filter");
  QFile f(content);
  if (f.open(QIODevice::WriteOnly)) f.write("x");
  f.close();

  auto frame = std::make_unique<TfmeMainVST>();
  for (int i = 0; i < n; ++i) {
    TPvClipListRec* clip = frame->AddClip(content);
    clip->Content = ClipText(random);
    frame->RefreshClip(clip, true);
  }
  frame->resize(810, 420);
  frame->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  struct TKey {
    int Key;
    const char* Text;
  };
  const TKey cycle[] = {{Qt::Key_B, "b"}, {Qt::Key_A, "a"}, {Qt::Key_N, "n"},
                        {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""}};
  size_t next = 0;
  std::vector<double> samples;
  std::vector<std::vector<double>> perKey(std::size(cycle));
  frame->edtFilter->setFocus();
  for (auto _ : state) {
    const size_t at = next++ % std::size(cycle);
    const TKey& k = cycle[at];
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, k.Key, Qt::NoModifier, QString::fromLatin1(k.Text));
    QCoreApplication::sendEvent(frame->edtFilter, &press);
    QCoreApplication::processEvents();    // posted layout, timers at 0
    frame->vst->viewport()->repaint();    // the grid as the user then sees it
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e3);
    perKey[at].push_back(seconds * 1e3);
  }
  // The slowest key matters as much as the mean: report the median and the worst.
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
  }
  // The medians of the first key (most rows hidden) and of the last
  // Backspace (every row shown again).
  for (auto& [name, at] : {std::pair<const char*, size_t>{"first_key_ms", 0}, {"clear_ms", std::size(cycle) - 1}}) {
    std::vector<double>& v = perKey[at];
    std::sort(v.begin(), v.end());
    if (!v.empty()) state.counters[name] = v[v.size() / 2];
  }
  benchmark::DoNotOptimize(frame->RowCount());
  frame.reset();
  FreeLogForm();
}
BENCHMARK(BM_FilterKeyPress)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallRealPlatform();
  QDir().mkpath(TINIManager::GetDataFolder());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeXMLManager();
  FreeINIManager();
  FreeLogForm();
  return 0;
}
