// The list of synced clips in the data folder: whatever it holds, what reads
// writes back to a file that reads as the same list.
#include "fuzz/FuzzSupport.h"
#include "store/SyncLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<TSyncLinks> links = DecodeSyncLinks(bytes);
  if (!links) return 0;
  for (const TSyncLink& l : links->Links)
    FUZZ_CHECK(!l.FileLeaf.isEmpty() && !l.FileLeaf.contains(QLatin1Char('/')), "only plain names of the data folder");
  const std::optional<TSyncLinks> again = DecodeSyncLinks(EncodeSyncLinks(*links));
  FUZZ_CHECK(again && *again == *links, "a list written reads back the same");
  return 0;
}
