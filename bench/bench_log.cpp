// Cost of one log line once the log holds its full 2000 rows (every call then
// appends, focuses the new row and trims the oldest), and of cutting a long
// clip text for display.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "diag/ufrmLog.h"
#include "sys/uVMSystem.h"

static void BM_WriteLogAtTheRowLimit(benchmark::State& state) {
  FreeLogForm();
  for (int i = 0; i < 2000; ++i) WriteLog(0, 0, QStringLiteral("warm-up line"));
  const QString line = QStringLiteral("클립보드 추가를 정상적으로 실행하였습니다.");
  for (auto _ : state) benchmark::DoNotOptimize(WriteLog(0, 0, line));
  state.counters["rows"] = GetLogForm()->RowCount();
  FreeLogForm();
}
BENCHMARK(BM_WriteLogAtTheRowLimit);

static void BM_TruncateClipText(benchmark::State& state) {
  const QString text = QStringLiteral("가나다라abc").repeated(static_cast<int>(state.range(0)) / 7);
  for (auto _ : state) benchmark::DoNotOptimize(TruncateText(text, 200, -2));
}
BENCHMARK(BM_TruncateClipText)->Arg(1000)->Arg(1000000);

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  FreeLogForm();
  return 0;
}
