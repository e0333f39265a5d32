/*
 * Keeps the readable set, Formats and Types, apart from the one being written, so readers see the
 * old content until a write is finished. Empty starts the new set, SetData and SetTypedData fill
 * it, and Close swaps it in and raises the change. Stall flags make reads come back empty, and a
 * slow ReadAsync waits in FPendingRead for FinishRead.
 */
#include "tests/support/FakeClipboard.h"

#include <algorithm>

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

bool TFakeClipboard::Open() {
  if (OpenFails) return false;
  ++Opens;
  FOpen = true;
  // Ends a stall that GetData began in an earlier session, unless StallAlways is set.
  FStalled = StallAlways;
  return true;
}

bool TFakeClipboard::Close() {
  ++Closes;
  const bool publish = FBuilding;
  FBuilding = false;
  FOpen = false;
  // Without a preceding Empty there is nothing to publish, and closing succeeds.
  if (!publish) return true;
  if (PublishFails) return false;
  Formats = FNewSet;
  Types = FNewTypes;
  ++Publishes;
  // Comes last so that the handler already reads the new set.
  Change();
  return true;
}

int TFakeClipboard::CountFormats() {
  ++Enumerations;
  return FStalled ? 0 : static_cast<int>(Formats.size());
}

uint32_t TFakeClipboard::EnumFormat(int index) {
  return index >= 0 && size_t(index) < Formats.size() ? Formats[size_t(index)].first : 0;
}

bool TFakeClipboard::IsFormatAvailable(uint32_t format) {
  return std::any_of(Formats.begin(), Formats.end(), [format](const auto& f) { return f.first == format; });
}

std::optional<QByteArray> TFakeClipboard::GetData(uint32_t format) {
  Reads.push_back(format);
  // Set before the lookup, so even the first read gets nothing, though the formats could still be
  // counted.
  if (StallAfterTargets) FStalled = true;
  if (FStalled) return std::nullopt;
  for (const auto& [id, data] : Formats)
    if (id == format) return data;
  return std::nullopt;
}

TDataType TFakeClipboard::GetDataType(uint32_t format) {
  const auto it = Types.find(format);
  return it == Types.end() ? TDataType{} : it->second;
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

bool TFakeClipboard::Empty() {
  FBuilding = true;
  FNewSet.clear();
  FNewTypes.clear();
  return true;
}

bool TFakeClipboard::SetData(uint32_t format, const QByteArray& data) {
  if (!FBuilding || format == 0) return false;
  FNewSet.emplace_back(format, data);
  return true;
}

void TFakeClipboard::ReadAsync(std::function<void(TClipboardSnapshot)> done) {
  ++ReadsStarted;
  // The replaced reading's callback is dropped without being called.
  if (FPendingRead) ++ReadsCancelled;
  FPendingRead = nullptr;
  if (!SlowReads) {
    if (done) done(TakeSnapshot(*this));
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
  // Cleared before the callback runs, so that a ReadAsync started from inside it is kept and not
  // counted as cancelled.
  FPendingRead = nullptr;
  if (!done) return;
  TClipboardSnapshot snapshot;
  if (complete) {
    snapshot = TakeSnapshot(*this);
  } else {
    snapshot.Complete = false;
  }
  done(std::move(snapshot));
}

bool TFakeClipboard::SetTypedData(uint32_t format, const QByteArray& data, TDataType type) {
  if (!SetData(format, data)) return false;
  FNewTypes[format] = type;
  return true;
}
