#include "tests/support/FakeClipboard.h"

#include <algorithm>

#include "platform/ClipboardTargets.h"

TFakeClipboard::TFakeClipboard() {
  // Predefined formats: numbered alike everywhere, no name.
  FIds.insert("STRING", 31);
  FIds.insert("PIXMAP", 20);
  FIds.insert("BITMAP", 5);
}

// Repeated formats are kept, but Data and GetData return the first match, so a later offer of the
// same format stays hidden.
void TFakeClipboard::Offer(uint32_t format, std::optional<QByteArray> data) {
  Formats.emplace_back(format, std::move(data));
}

std::optional<QByteArray> TFakeClipboard::Data(const QByteArray& name) const {
  const uint32_t id = FIds.value(name, 0);
  for (const auto& [format, data] : Formats)
    if (format == id) return data;
  return std::nullopt;
}

TClipboardSnapshot TFakeClipboard::Read() {
  TClipboardSnapshot snapshot;
  if (OpenFails) {
    snapshot.Complete = false;
    return snapshot;
  }
  ++Enumerations;
  if (StallAlways) {
    snapshot.Complete = false;
    return snapshot;
  }
  for (const auto& [format, data] : Formats) {
    TClipboardItem item;
    item.Format = format;
    item.Name = GetFormatName(format);
    if (!IsSideEffectTarget(item.Name)) {
      Reads.push_back(format);
      // An owner that stops answering leaves this format and the rest unread.
      if (StallAfterTargets) {
        snapshot.Items.push_back(std::move(item));
        snapshot.Complete = false;
        return snapshot;
      }
      item.Data = data;
      if (data) {
        const auto type = Types.find(format);
        if (type != Types.end()) {
          item.Type = type->second.Type;
          item.Unit = type->second.Unit;
        }
      }
    }
    snapshot.Items.push_back(std::move(item));
  }
  return snapshot;
}

bool TFakeClipboard::Offer(const TClipboardSnapshot& snapshot) {
  ++Offers;
  if (PublishFails || OpenFails) return false;
  Formats.clear();
  Types.clear();
  for (const TClipboardItem& item : snapshot.Items) {
    // A block made on request is made at once here.
    const std::optional<QByteArray> data = item.Data ? item.Data : item.Make ? std::optional<QByteArray>(item.Make()) : std::nullopt;
    if (!data || item.Format == 0 || (!item.Data && data->isEmpty())) continue;
    Formats.emplace_back(item.Format, *data);
    if (item.Type != 0) Types[item.Format] = {item.Type, item.Unit};
  }
  ++Publishes;
  Change();
  return true;
}

QByteArray TFakeClipboard::GetFormatName(uint32_t format) {
  if (format < 0x100) return {};
  for (auto it = FIds.constBegin(); it != FIds.constEnd(); ++it)
    if (it.value() == format) return it.key();
  return {};
}

// The first new name gets 256, the next 257, and a known name its old number. An empty name gives
// 0, which SetData refuses.
uint32_t TFakeClipboard::RegisterFormat(const QByteArray& name) {
  if (name.isEmpty()) return 0;
  if (auto it = FIds.constFind(name); it != FIds.constEnd()) return *it;
  FIds.insert(name, FNext);
  return FNext++;
}

void TFakeClipboard::ReadAsync(std::function<void(TClipboardSnapshot)> done) {
  ++ReadsStarted;
  if (FPendingRead) ++ReadsCancelled;
  FPendingRead = nullptr;
  if (!SlowReads) {
    if (done) done(Read());
    return;
  }
  FPendingRead = std::move(done);
}

void TFakeClipboard::CancelRead() {
  if (FPendingRead) ++ReadsCancelled;
  FPendingRead = nullptr;
}

void TFakeClipboard::FinishRead(bool complete) {
  auto done = std::move(FPendingRead);
  FPendingRead = nullptr;
  if (!done) return;
  TClipboardSnapshot snapshot;
  if (complete) {
    snapshot = Read();
  } else {
    snapshot.Complete = false;
  }
  done(std::move(snapshot));
}
