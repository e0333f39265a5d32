// Cost of the clip store's whole-file save and of the start-up load, with
// 1,000 and 10,000 clips, beside a plain write of the same bytes (the floor).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>

#include "store/PvClipListRec.h"
#include "diag/OperationLog.h"
#include "platform/ISystemInfo.h"
#include "platform/Platform.h"
#include "store/XmlCharset.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

namespace {

class TBenchSystemInfo : public TNullSystemInfo {
public:
  explicit TBenchSystemInfo(QString home) : FHome(std::move(home)) {}
  QString SpecialFolderPath(int folder) override { return folder == 0x1A ? FHome : QString(); }
  QString ExecutablePath() override { return QStringLiteral("/usr/bin/pavlon"); }

private:
  QString FHome;
};

QTemporaryDir* g_home = nullptr;

// A store of n clips as a capture leaves them: Korean and ASCII text, shortcuts.
std::deque<TPvClipListRec> Fill(int n) {
  FreeXMLManager();
  QFile::remove(TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml"));
  GetXMLManager()->LoadXML();
  std::deque<TPvClipListRec> clips(static_cast<size_t>(n));
  const QString text = QStringLiteral("클립보드 기록 %1: The quick brown fox jumps over the lazy dog, 다람쥐 헌 쳇바퀴에 타고파 😀");
  for (int i = 0; i < n; ++i) {
    TPvClipListRec& c = clips[static_cast<size_t>(i)];
    c.FileName = TINIManager::GetDataFolder() + QStringLiteral("0123456789ABCDEF0123456789ABCDEF%1").arg(1000000 + i);
    c.Content = text.arg(i);
    c.ShortCuts = {i % 3 ? 0 : 16451 + i % 20, 0, i % 5 ? 0 : 24662};
    // Build the elements without saving each time: WriteClip saves, so save once at the end.
    pugi::xml_node e = GetXMLManager()->FClipNode.append_child("data");
    c.XmlNode = e;
    e.append_attribute("FileName") = c.FileName.toUtf8().constData();
    e.append_attribute("Type") = 0;
    e.append_attribute("ShortCutCopy") = c.ShortCuts[0];
    e.append_attribute("ShortCutCut") = c.ShortCuts[1];
    e.append_attribute("ShortCutPaste") = c.ShortCuts[2];
    e.append_child("Content").append_child(pugi::node_cdata).set_value(c.Content.toUtf8().constData());
  }
  FreeOperationLog();
  return clips;
}

qint64 FileSize() { return QFile(TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml")).size(); }

void BM_SaveXML(benchmark::State& state) {
  auto clips = Fill(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (GetXMLManager()->SaveXML() != 0) state.SkipWithError("save failed");
    state.PauseTiming();
    FreeOperationLog();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(FileSize());
  state.SetBytesProcessed(state.iterations() * FileSize());
}

void BM_WriteClip(benchmark::State& state) {
  auto clips = Fill(static_cast<int>(state.range(0)));
  TPvClipListRec& last = clips.back();
  for (auto _ : state) {
    GetXMLManager()->WriteClip(last);  // one shortcut edited: element updated, whole file saved
    state.PauseTiming();
    FreeOperationLog();
    state.ResumeTiming();
  }
}

void BM_LoadClips(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fill(n);
  GetXMLManager()->SaveXML();
  for (auto _ : state) {
    FreeXMLManager();
    GetXMLManager()->LoadXML();
    std::deque<TPvClipListRec> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) GetXMLManager()->ReadClip(entries[static_cast<size_t>(i)], i);
    benchmark::DoNotOptimize(entries.back().Content.size());
    state.PauseTiming();
    FreeOperationLog();
    state.ResumeTiming();
  }
}

// The two steps of a save before the write: pugixml's UTF-8 text, and that
// text converted to EUC-KR.
struct TTextWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* data, size_t size) override { Text.append(static_cast<const char*>(data), size); }
};

void BM_SavePrintOnly(benchmark::State& state) {
  auto clips = Fill(static_cast<int>(state.range(0)));
  TTextWriter w;
  pugi::xml_node root = GetXMLManager()->FClipNode.parent();
  for (auto _ : state) {
    w.Text.clear();
    root.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    benchmark::DoNotOptimize(w.Text.data());
  }
}

void BM_SaveEncodeOnly(benchmark::State& state) {
  auto clips = Fill(static_cast<int>(state.range(0)));
  TTextWriter w;
  GetXMLManager()->FClipNode.parent().print(w, "", pugi::format_raw, pugi::encoding_utf8);
  std::string out;
  for (auto _ : state) {
    EncodeXmlText(w.Text, "EUC-KR", out);
    benchmark::DoNotOptimize(out.data());
  }
}

// The floor: the same number of bytes written to a file in the same folder.
void PlainWrite(benchmark::State& state, bool durable) {
  Fill(static_cast<int>(state.range(0)));
  GetXMLManager()->SaveXML();
  const QByteArray bytes(static_cast<qsizetype>(FileSize()), 'x');
  const QByteArray path = QFile::encodeName(TINIManager::GetDataFolder() + QStringLiteral("plain.bin"));
  for (auto _ : state) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
      state.SkipWithError("write failed");
    if (durable) fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
void BM_PlainWrite(benchmark::State& state) { PlainWrite(state, false); }
void BM_PlainWriteFsync(benchmark::State& state) { PlainWrite(state, true); }

}  // namespace

BENCHMARK(BM_PlainWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteFsync)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXML)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePrintOnly)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEncodeOnly)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteClip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadClips)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The data folder lives where the benchmark is run from (BENCH_DIR, else the
  // system's temporary folder), so that the disk is the one being measured.
  const QByteArray where = qgetenv("BENCH_DIR");
  g_home = where.isEmpty() ? new QTemporaryDir() : new QTemporaryDir(QString::fromLocal8Bit(where) + QStringLiteral("/bench-store-XXXXXX"));
  TPlatform p;
  p.System = std::make_shared<TBenchSystemInfo>(g_home->path());
  SetPlatform(std::move(p));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeXMLManager();
  FreeOperationLog();
  delete g_home;
  return 0;
}
