// The sync log reader: whatever another machine wrote, every byte is read
// inside the input, each event read writes back to a record that reads as
// the same event, no read goes past the end, and reading the log in two
// pieces (the end arriving later) gives the same events as reading it whole.
#include "fuzz/FuzzSupport.h"
#include "store/SyncLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const TSyncLogRead read = ParseSyncLog(bytes);
  FUZZ_CHECK(read.End >= 0 && read.End <= bytes.size(), "the end lies in the log");
  QByteArray again;
  for (const TSyncEvent& e : read.Events) {
    const QByteArray record = EncodeSyncRecord(e);
    const TSyncLogRead one = ParseSyncLog(record);
    FUZZ_CHECK(one.Events.size() == 1 && one.Damaged == 0 && one.End == record.size(), "an event writes one record");
    FUZZ_CHECK(one.Events[0] == e, "an event written reads back the same");
    again += record;
  }
  FUZZ_CHECK(ParseSyncLog(again).Events == read.Events, "the events written read back in order");
  // The first part now, the rest later from where the first read ended.
  const qsizetype cut = size == 0 ? 0 : static_cast<qsizetype>(data[0]) * bytes.size() / 256;
  const TSyncLogRead first = ParseSyncLog(bytes.left(cut));
  const TSyncLogRead rest = ParseSyncLog(bytes.mid(first.End));
  std::vector<TSyncEvent> both = first.Events;
  both.insert(both.end(), rest.Events.begin(), rest.Events.end());
  // Damage that spans the cut may be seen differently, whole records never.
  if (first.Damaged == 0 && rest.Damaged == 0 && read.Damaged == 0)
    FUZZ_CHECK(both == read.Events, "a log read in two parts gives the same events");
  return 0;
}
