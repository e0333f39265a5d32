/*
 * Joins the folder's logs, the clock and the model: Scan feeds each log's unread records to the
 * model, and Publish stamps events, appends them to this device's log, then applies them. Scan
 * must run before NewClipKey, since it learns the numbers already used.
 */
#include "store/SyncReplica.h"

TSyncReplica::TSyncReplica(TSyncFolder folder, std::function<uint64_t()> now)
    : FFolder(std::move(folder)), FClock(std::move(now)) {}

bool TSyncReplica::Scan() {
  bool changed = false;
  for (const TSyncDeviceId& device : FFolder.Devices()) {
    const QString file = device.Hex() + QLatin1Char('/') + TSyncFolder::LogName();
    qint64& offset = FOffsets[device];
    const TSyncLogChunk chunk = FFolder.ReadLog(device, offset);
    if (chunk.State == TSyncFileState::Bad) {
      Problem(file, chunk.Problem);
      continue;
    }
    if (chunk.State != TSyncFileState::Ok) continue;
    const TSyncLogRead read = ParseSyncLog(chunk.Bytes);
    if (read.Damaged > 0)
      Problem(file, QStringLiteral("%1 damaged records skipped before byte %2").arg(read.Damaged).arg(chunk.Offset + read.End));
    for (const TSyncEvent& e : read.Events) {
      FClock.Observe(e.Stamp);
      if (device == Self() && e.Kind == TSyncEventKind::Add && e.Clip.Device == Self())
        FLastNumber = std::max(FLastNumber, e.Clip.Number);
      changed |= FModel.Apply(device, e);
    }
    // A torn tail is read again: with 60 bytes from offset 100 and End 50, the next read starts at
    // 150.
    offset = chunk.Offset + read.End;
  }
  return changed;
}

TSyncClipKey TSyncReplica::NewClipKey(uint64_t floor) {
  // With last number 7 and floor 10 this gives 11, then 12.
  FLastNumber = std::max(FLastNumber, floor) + 1;
  return {Self(), FLastNumber};
}

bool TSyncReplica::Publish(std::vector<TSyncEvent> events, QString* error) {
  if (events.empty()) return true;
  const TSyncClock before = FClock;
  QByteArray records;
  for (TSyncEvent& e : events) {
    e.Stamp = FClock.Tick();
    if (e.Kind == TSyncEventKind::Move && e.Position.isEmpty()) e.Position = SyncPositionOfStamp(e.Stamp);
    records += EncodeSyncRecord(e);
  }
  if (!FFolder.AppendLog(records, error)) {
    FClock = before;
    return false;
  }
  // The next Scan reads these events again, as FOffsets stays put; Apply ignores equal versions,
  // so the repeat changes nothing.
  for (const TSyncEvent& e : events) FModel.Apply(Self(), e);
  return true;
}

void TSyncReplica::Problem(const QString& file, const QString& what) {
  // Only the latest fault per file is kept, so faults A, B, A are reported three times.
  auto it = FReported.find(file);
  if (it != FReported.end() && it->second == what) return;
  FReported[file] = what;
  FProblems.push_back(file + QStringLiteral(": ") + what);
}

std::vector<QString> TSyncReplica::TakeProblems() { return std::exchange(FProblems, {}); }
