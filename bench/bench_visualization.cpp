// One frame of the About box's surface: warp, copy, text lines and fade,
// at the box's own size and at full HD.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "about/mtVisualizationEngine.h"

namespace {
void Render(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  ResetVisualizationShared(std::make_shared<TMersenneRandom>(1u));
  TmtVisualizationEngine e;
  e.SetSize(w, h);
  const char* lines[] = {"Pavlon 0.9.0.1 Beta", "만든이 : Pavlon (pavlon@example.org)", "홈페이지 : https://pavlon.example.org",
                         "Special TankYou : Pavlon users"};
  for (int i = 0; i < 4; ++i) {
    TmtVisualizationLabelItem* item = e.LabelCollection.Add();
    item->SetLeft(0);
    item->SetTop(50 + 30 * i);
    item->SetWidth(w);
    item->SetHeight(20);
    QFont f;
    f.setPixelSize(i == 0 ? 20 : 11);
    item->SetFont(f);
    item->SetCaption(QString::fromUtf8(lines[i]));
  }
  e.MarkPainted();
  e.SetMovementType(elMovement1);
  e.SetEnabledVisualization(true);
  e.SetMovementType(elMovement8);
  for (int i = 0; i < 20; ++i) e.PaintStep();
  VisualizationShared().FadeThreshold = -1;  // every frame fades: the dearer case
  for (auto _ : state) {
    e.Render();
    benchmark::DoNotOptimize(e.Composition().constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
void Parts(benchmark::State& state) {
  ResetVisualizationShared(std::make_shared<TMersenneRandom>(1u));
  TmtVisualizationEngine e;
  e.SetSize(1920, 1080);
  e.SetMovementType(elMovement1);
  e.SetMovementType(elMovement8);
  for (auto& p : e.CurrentFrame().Bits) p = 0xFF336699u;
  for (auto _ : state) {
    if (state.range(0) == 0) e.Warp();
    else e.Fade();
    benchmark::DoNotOptimize(e.CurrentFrame().Bits.data());
  }
}
// 0: the warp alone, 1: the fade alone, at 1920 by 1080.
BENCHMARK(Parts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Render)->Args({235, 163})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // fonts for the text lines
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
