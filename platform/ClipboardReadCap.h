#pragma once
// How much one reading of the clipboard may hold, for every platform: the
// user's limit (config.ini MaxClipMB), never above what a reader allows by
// itself. A larger clipboard is not read whole and not stored.
#include <cstdint>

inline constexpr int64_t kDefaultClipboardReadCap = int64_t(256) << 20;

void SetClipboardReadCap(int64_t bytes);
int64_t ClipboardReadCap();
