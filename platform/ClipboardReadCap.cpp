#include "platform/ClipboardReadCap.h"

#include <atomic>

namespace {
// Read by the readers' threads, set by the GUI thread.
std::atomic<int64_t> g_cap{kDefaultClipboardReadCap};
}  // namespace

void SetClipboardReadCap(int64_t bytes) { g_cap = bytes > 0 ? bytes : kDefaultClipboardReadCap; }

int64_t ClipboardReadCap() { return g_cap.load(); }
