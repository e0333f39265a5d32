// In-process costs of the content file: encoding a clipboard into it and
// decoding it back onto a clipboard, with the platform's clipboard replaced
// by memory so that only the format's own work is measured.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QApplication>
#include <vector>

#include "clipboard/ContentFile.h"
#include "clipboard/umgrClipboard.h"
#include "platform/IClipboardService.h"
#include "platform/Platform.h"

namespace {
class TMemoryClipboard : public TNullClipboardService {
public:
  QByteArray GetFormatName(uint32_t f) override { return f > 68 ? "application/x-bench-" + QByteArray::number(f) : QByteArray(); }
  uint32_t RegisterFormat(const QByteArray& name) override { return name.mid(20).toUInt(); }
  bool Offer(const TClipboardSnapshot& snapshot) override {
    Placed = 0;
    for (const TClipboardItem& item : snapshot.Items)
      if (item.Data) Placed += item.Data->size();
    return true;
  }
  TClipboardSnapshot Formats;
  qsizetype Placed = 0;
};

// A clipboard of `count` formats of `size` bytes each.
std::shared_ptr<TMemoryClipboard> Install(int count, qsizetype size) {
  auto clipboard = std::make_shared<TMemoryClipboard>();
  for (int i = 0; i < count; ++i) {
    TClipboardItem item;
    item.Format = uint32_t(100 + i);
    item.Name = clipboard->GetFormatName(item.Format);
    item.Data = QByteArray(size, char('a' + i % 26));
    clipboard->Formats.Items.push_back(std::move(item));
  }
  TPlatform p;
  p.Clipboard = clipboard;
  SetPlatform(p);
  return clipboard;
}

void BM_Encode(benchmark::State& state) {
  auto clipboard = Install(int(state.range(0)), state.range(1));
  TClipboardManager manager(&clipboard->Formats);
  QByteArray bytes;
  for (auto _ : state) {
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    manager.WriteAllFormats(buffer);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_Decode(benchmark::State& state) {
  auto clipboard = Install(int(state.range(0)), state.range(1));
  TClipboardManager manager(&clipboard->Formats);
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    manager.WriteAllFormats(buffer);
  }
  for (auto _ : state) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    manager.ReadAllFormats(buffer);
    benchmark::DoNotOptimize(clipboard->Placed);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// Many small text forms, a typical rich-text copy, one large image.
#define SHAPES ->Args({8, 64})->Args({8, 64 << 10})->Args({1, 50 << 20})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Encode) SHAPES;
BENCHMARK(BM_Decode) SHAPES;
}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the log window of each format line is a widget
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
