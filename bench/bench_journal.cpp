// What the clip journal and the lean clip list cost at 10,000 and 100,000
// clips, beside the whole-document load and save they take the place of:
// reading clipdata.xml into the lean list, writing it back (a compaction),
// one durable change (a journal record) and the heap the lean list holds
// per clip.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <deque>

#include "diag/OperationLog.h"
#include "platform/ISystemInfo.h"
#include "platform/Platform.h"
#include "store/ClipJournal.h"
#include "store/LeanClipList.h"
#include "store/PvClipListRec.h"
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

QString XmlPath() { return TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml"); }

// clipdata.xml of n clips as captures leave it (Korean and ASCII text,
// some shortcuts), written by a whole save.
void WriteStore(int n) {
  static int written = -1;
  if (written == n) return;
  written = n;
  FreeXMLManager();
  QFile::remove(XmlPath());
  QFile::remove(TClipJournal::PathBeside(XmlPath()));
  GetXMLManager()->LoadXML();
  const QString text = QStringLiteral("클립보드 기록 %1: The quick brown fox jumps over the lazy dog, 다람쥐 헌 쳇바퀴에 타고파 😀");
  for (int i = 0; i < n; ++i) {
    pugi::xml_node e = GetXMLManager()->FClipNode.append_child("data");
    e.append_attribute("FileName") =
        (TINIManager::GetDataFolder() + QStringLiteral("0123456789ABCDEF0123456789ABCDEF%1").arg(1000000 + i)).toUtf8().constData();
    e.append_attribute("Type") = 0;
    e.append_attribute("ShortCutCopy") = i % 3 ? 0 : 16451 + i % 20;
    e.append_attribute("ShortCutCut") = 0;
    e.append_attribute("ShortCutPaste") = i % 5 ? 0 : 24662;
    e.append_child("Content").append_child(pugi::node_cdata).set_value(text.arg(i).toUtf8().constData());
  }
  GetXMLManager()->SaveXML();
  FreeXMLManager();
  FreeOperationLog();
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_LeanRead(benchmark::State& state) {
  WriteStore(static_cast<int>(state.range(0)));
  double perClip = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    TLeanStore store = ReadLeanStoreFile(XmlPath());
    if (!store.Ok) state.SkipWithError("no store");
    perClip = double(HeapInUse() - before) / double(std::max<size_t>(1, store.Clips.size()));
    benchmark::DoNotOptimize(store.Clips.data());
  }
  state.counters["heap/clip"] = perClip;
}

// The load the lean read takes the place of: the document parsed and kept,
// one entry read per element.
void BM_DocumentLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WriteStore(n);
  double perClip = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    FreeXMLManager();
    GetXMLManager()->LoadXML();
    std::deque<TPvClipListRec> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) GetXMLManager()->ReadClip(entries[static_cast<size_t>(i)], i);
    perClip = double(HeapInUse() - before) / double(std::max(1, n));
    benchmark::DoNotOptimize(entries.back().Content.size());
    state.PauseTiming();
    entries.clear();
    FreeXMLManager();
    FreeOperationLog();
    state.ResumeTiming();
  }
  state.counters["heap/clip"] = perClip;
}

void BM_LeanWrite(benchmark::State& state) {
  WriteStore(static_cast<int>(state.range(0)));
  const TLeanStore store = ReadLeanStoreFile(XmlPath());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = WriteLeanStore(store.Frame, store.Clips);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// A compaction: the file written and flushed, the checkpoint, the rename,
// the journal started afresh.
void BM_Compact(benchmark::State& state) {
  WriteStore(static_cast<int>(state.range(0)));
  const TLeanStore store = ReadLeanStoreFile(XmlPath());
  TClipJournal journal(TClipJournal::PathBeside(XmlPath()));
  QFile f(XmlPath());
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  journal.Open(FingerprintOf(std::string_view(bytes.constData(), size_t(bytes.size()))));
  for (auto _ : state)
    if (!CompactStore(journal, XmlPath(), store.Frame, store.Clips)) state.SkipWithError("compaction failed");
}

// One change made durable: a capture's record appended and flushed.
void BM_JournalAppend(benchmark::State& state) {
  WriteStore(static_cast<int>(state.range(0)));
  QFile f(XmlPath());
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  TClipJournal journal(TClipJournal::PathBeside(XmlPath()));
  journal.Open(FingerprintOf(std::string_view(bytes.constData(), size_t(bytes.size()))));
  TLeanClip clip;
  clip.FileName = TINIManager::GetDataFolder() + QStringLiteral("0123456789ABCDEF0123456789ABCDEF999999");
  clip.Content = QStringLiteral("새 클립 The quick brown fox");
  for (auto _ : state)
    if (!journal.Append(TJournalRecord::Add(clip))) state.SkipWithError("append failed");
}

// The change it takes the place of: one element written, the whole file saved.
void BM_WholeSave(benchmark::State& state) {
  WriteStore(static_cast<int>(state.range(0)));
  FreeXMLManager();
  GetXMLManager()->LoadXML();
  TPvClipListRec entry;
  entry.FileName = TINIManager::GetDataFolder() + QStringLiteral("0123456789ABCDEF0123456789ABCDEF999999");
  entry.Content = QStringLiteral("새 클립 The quick brown fox");
  for (auto _ : state) {
    GetXMLManager()->WriteClip(entry);
    state.PauseTiming();
    FreeOperationLog();
    state.ResumeTiming();
  }
  FreeXMLManager();
}

}  // namespace

BENCHMARK(BM_LeanRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeanWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compact)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The data folder lives where the benchmark is run from (BENCH_DIR, else the
  // system's temporary folder), so that the disk is the one being measured.
  const QByteArray where = qgetenv("BENCH_DIR");
  g_home = where.isEmpty() ? new QTemporaryDir() : new QTemporaryDir(QString::fromLocal8Bit(where) + QStringLiteral("/bench-journal-XXXXXX"));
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
