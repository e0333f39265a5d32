/*
 * Copies the clipboard's formats, in their order, into a snapshot between one Open and one Close;
 * this ReadAsync does so synchronously, calling done before it returns.
 */
#include "platform/IClipboardService.h"

#include "platform/ClipboardTargets.h"

TClipboardSnapshot TakeSnapshot(IClipboardService& clipboard) {
  TClipboardSnapshot snapshot;
  if (!clipboard.Open()) {
    snapshot.Complete = false;
    return snapshot;
  }
  const int count = clipboard.CountFormats();
  for (int i = 0; i < count && !clipboard.Stalled(); ++i) {
    TClipboardItem item;
    item.Format = clipboard.EnumFormat(i);
    item.Name = clipboard.GetFormatName(item.Format);
    // Asking for these would change what the user copied from.
    if (!IsSideEffectTarget(item.Name)) {
      item.Data = clipboard.GetData(item.Format);
      const TDataType type = clipboard.GetDataType(item.Format);
      item.Type = type.Type;
      item.Unit = type.Unit;
    }
    // A side-effect target keeps its place and name, but its data is never fetched.
    snapshot.Items.push_back(std::move(item));
  }
  // A stall during the second of five formats leaves two items and Complete false.
  snapshot.Complete = !clipboard.Stalled();
  clipboard.Close();
  return snapshot;
}

void IClipboardService::ReadAsync(std::function<void(TClipboardSnapshot)> done) {
  if (done) done(TakeSnapshot(*this));
}
