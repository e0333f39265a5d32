// The sync model: the events of three machines, read in any order (each
// machine's log in its own order), and some read twice, give the same list.
// The input is cut into records read as logs: byte 0 picks the device of
// each event in turn, the rest are events as the log reader reads them.
#include <map>

#include "fuzz/FuzzSupport.h"
#include "store/SyncModel.h"

namespace {
TSyncDeviceId Device(int n) {
  TSyncDeviceId id;
  id.Bytes.fill(static_cast<uint8_t>(n + 1));
  return id;
}

std::vector<std::tuple<QByteArray, std::array<int32_t, 3>, uint8_t, QString, QByteArray>> Show(const TSyncModel& m) {
  std::vector<std::tuple<QByteArray, std::array<int32_t, 3>, uint8_t, QString, QByteArray>> out;
  for (const TSyncClip* c : m.Clips())
    out.emplace_back(QByteArray(reinterpret_cast<const char*>(c->Key.Device.Bytes.data()), 16) + QByteArray::number(c->Key.Number),
                     c->ShortCuts, c->ClipType, c->Text, c->Payloads.empty() ? QByteArray() : c->Payloads[0].Hash);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  const TSyncLogRead read = ParseSyncLog(bytes);
  // Each event goes to one of three logs, chosen by the bits of byte 0 and
  // the event's place.
  std::map<int, std::vector<TSyncEvent>> logs;
  for (size_t i = 0; i < read.Events.size(); ++i)
    logs[static_cast<int>((data[0] >> (i % 4)) + i) % 3].push_back(read.Events[i]);
  TSyncModel forward, backward, twice;
  for (int d = 0; d < 3; ++d)
    for (const TSyncEvent& e : logs[d]) forward.Apply(Device(d), e);
  for (int d = 2; d >= 0; --d)
    for (const TSyncEvent& e : logs[d]) backward.Apply(Device(d), e);
  // Round robin, each log read twice from its start.
  for (int pass = 0; pass < 2; ++pass) {
    std::map<int, size_t> next;
    for (bool any = true; any;) {
      any = false;
      for (int d = 0; d < 3; ++d)
        if (next[d] < logs[d].size()) {
          twice.Apply(Device(d), logs[d][next[d]++]);
          any = true;
        }
    }
  }
  FUZZ_CHECK(Show(forward) == Show(backward), "the same list whichever log is read first");
  FUZZ_CHECK(Show(forward) == Show(twice), "the same list with logs interleaved and read again");
  return 0;
}
