// A content file from another machine read as a snapshot: only whole files
// give one, every item's bytes come from the input, no more items than the
// limit, and format names are registered only for a file that reads whole.
#include "clipboard/ContentSnapshot.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  int registered = 0;
  const std::optional<TClipboardSnapshot> s = ReadContentSnapshot(bytes, [&](const QByteArray& name) {
    FUZZ_CHECK(!name.isEmpty(), "only names are registered");
    return static_cast<uint32_t>(1000 + ++registered);
  });
  if (!s) {
    FUZZ_CHECK(registered == 0, "nothing registered for a file that does not read");
    return 0;
  }
  FUZZ_CHECK(s->Items.size() <= static_cast<size_t>(kMaxSnapshotItems), "at most the limit of items");
  qsizetype total = 0;
  for (const TClipboardItem& item : s->Items) {
    FUZZ_CHECK(item.Format != 0 && item.Data, "every item is a format with bytes");
    FUZZ_CHECK(item.Name.isEmpty() ? item.Format <= kLastPredefinedFormat : item.Format > 1000, "numbers are this system's");
    total += item.Data->size();
  }
  FUZZ_CHECK(total <= bytes.size(), "no item holds more than the file");
  return 0;
}
