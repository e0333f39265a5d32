// form.dat: a text that reads gives values that are written as a text that
// reads back to the same values and is written again byte for byte.
#include "fuzz/FuzzSupport.h"
#include "store/vmFileReadWrite.h"

namespace {
bool Same(const TVMApplicationInfo& a, const TVMApplicationInfo& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height && a.WindowState == b.WindowState;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVMApplicationInfo first;
  try {
    first.FromText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  } catch (const EReadError&) {
    return 0;
  }
  const QByteArray text = first.ToText();
  TVMApplicationInfo second;
  try {
    second.FromText(text);
  } catch (const EReadError&) {
    FUZZ_CHECK(false, "what was written reads");
  }
  FUZZ_CHECK(Same(first, second), "the same values after a write");
  FUZZ_CHECK(second.ToText() == text, "a second write gives the same text");
  return 0;
}
