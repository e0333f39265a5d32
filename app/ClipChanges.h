#pragma once
// The changes of the clip list gathered for one ClipsChanged signal: every
// change of one turn of the event loop (a Select All + Delete of thousands
// of clips, a load) goes out as one signal, not one per clip.
#include <QList>
#include <algorithm>
#include <cstdint>

struct TClipChanges {
  QList<uint64_t> Added;    // in the order they came
  QList<uint64_t> Removed;
  QList<uint64_t> Moved;
  bool IsEmpty() const { return Added.isEmpty() && Removed.isEmpty() && Moved.isEmpty(); }
  // Element by element: QList's own comparison hands memcmp the null data of
  // an empty list.
  bool operator==(const TClipChanges& o) const { return Same(Added, o.Added) && Same(Removed, o.Removed) && Same(Moved, o.Moved); }
  static bool Same(const QList<uint64_t>& a, const QList<uint64_t>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
};

class TClipChangeBatch {
public:
  // A clip added and removed again within one batch was never seen: it
  // leaves no trace. One removed and then added again (an undo) is both.
  void Added(uint64_t id);
  void Removed(uint64_t id);
  // A removed clip does not move; one moved twice is listed once.
  void Moved(uint64_t id);
  // What was gathered, and an empty batch after it.
  TClipChanges Take();
  bool IsEmpty() const { return FChanges.IsEmpty(); }

private:
  TClipChanges FChanges;
};
