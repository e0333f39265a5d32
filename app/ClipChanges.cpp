/*
 * Folds a run of clip changes into three duplicate-free lists, which Take hands over and resets.
 */
#include "app/ClipChanges.h"

void TClipChangeBatch::Added(uint64_t id) {
  if (!FChanges.Added.contains(id)) FChanges.Added.append(id);
}

void TClipChangeBatch::Removed(uint64_t id) {
  FChanges.Moved.removeAll(id);
  // After remove, add, remove the id leaves Added but stays in Removed, since the clip predates
  // the batch.
  if (FChanges.Added.removeAll(id) > 0 && !FChanges.Removed.contains(id)) return;
  if (!FChanges.Removed.contains(id)) FChanges.Removed.append(id);
}

void TClipChangeBatch::Moved(uint64_t id) {
  if (FChanges.Removed.contains(id) && !FChanges.Added.contains(id)) return;
  if (FChanges.Added.contains(id) || FChanges.Moved.contains(id)) return;
  FChanges.Moved.append(id);
}

TClipChanges TClipChangeBatch::Take() {
  TClipChanges taken = std::move(FChanges);
  FChanges = TClipChanges();
  return taken;
}
