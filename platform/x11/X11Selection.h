#pragma once
// Rules of the CLIPBOARD selection that need no server: which targets are
// data, and how a saved target is labelled when it is served again.
#include <QByteArray>
#include <algorithm>
#include <cstdint>

// The highest atom that every X server predefines (STRING = 31 and so on).
inline constexpr uint32_t kLastPredefinedAtom = 68;

// Targets that describe the selection itself (TARGETS, MULTIPLE, TIMESTAMP,
// SAVE_TARGETS) or have side effects (below): not data.
bool IsMetaTarget(const QByteArray& name);

// Targets and reply types whose data are server handles (PIXMAP, BITMAP,
// DRAWABLE, WINDOW, COLORMAP): meaningless once saved.
bool IsHandleAtom(uint32_t atom);

// The property type a saved target is served with. The type of the original
// reply is not kept, so a target is its own type, except TEXT, which names no
// encoding: UTF8_STRING for valid UTF-8, else COMPOUND_TEXT.
enum class TServeType { Target, Utf8String, CompoundText };
TServeType ServeTypeFor(const QByteArray& targetName, const QByteArray& data);

// How long one reading of the whole clipboard may take and how much it may
// hold. The owner may be silent for at most ReplyMs after each request (the
// reply, each INCR chunk); the whole reading, every target together, ends
// BaseMs after it began plus MsPerMiB for each MiB received so far (a floor
// of 1 MiB/s for large transfers); it holds at most MaxBytes.
struct TReadLimits {
  int64_t ReplyMs = 3000;
  int64_t BaseMs = 10000;
  int64_t MsPerMiB = 1000;
  int64_t MaxBytes = int64_t(512) << 20;
};

class TReadBudget {
public:
  TReadBudget(const TReadLimits& limits, int64_t startMs) : FLimits(limits), FStart(startMs) {}
  void Received(int64_t bytes) { FReceived += bytes; }
  int64_t ReceivedBytes() const { return FReceived; }
  bool OverSize() const { return FReceived > FLimits.MaxBytes; }
  int64_t Deadline() const { return FStart + FLimits.BaseMs + FReceived * FLimits.MsPerMiB / (int64_t(1) << 20); }
  // When a wait for the answer to a request made at requestMs ends.
  int64_t WaitEnd(int64_t requestMs) const { return std::min(requestMs + FLimits.ReplyMs, Deadline()); }
  int64_t MaxBytes() const { return FLimits.MaxBytes; }

private:
  TReadLimits FLimits;
  int64_t FStart;
  int64_t FReceived = 0;
};
