#pragma once
// An in-memory clipboard for unit tests of the capture and restore logic:
// formats in offer order, named formats numbered from 0x100, predefined ones
// (STRING = 31 and the like) without a name, and handle forms that hold no
// bytes. A reading yields the formats as a snapshot; an offer publishes a
// new set the same way.
#include <QByteArray>
#include <QMap>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/IClipboardService.h"

class TFakeClipboard : public IClipboardService {
public:
  TFakeClipboard();

  // Test side
  uint32_t Id(const QByteArray& name) { return RegisterFormat(name); }
  void Offer(const QByteArray& name, const QByteArray& data) { Offer(Id(name), data); }
  void Offer(uint32_t format, std::optional<QByteArray> data);
  // Offers data that the owner labels with a type of its own.
  void OfferTyped(const QByteArray& name, const QByteArray& data, const QByteArray& type, uint8_t unit) {
    Offer(Id(name), data);
    Types[Id(name)] = {Id(type), unit};
  }
  void Clear() { Formats.clear(); }
  std::optional<QByteArray> Data(const QByteArray& name) const;
  // Raises a change as the platform would.
  void Change() {
    if (Handler && Monitoring) Handler();
  }

  std::vector<std::pair<uint32_t, std::optional<QByteArray>>> Formats;  // nullopt: a handle form
  bool StallAfterTargets = false;  // the owner answers the offer, then nothing
  bool StallAlways = false;        // not even the offer
  bool OpenFails = false;          // the clipboard cannot be had: a reading or an offer fails at once
  bool PublishFails = false;
  int Offers = 0, Publishes = 0;  // Offer calls; the ones that published
  std::vector<uint32_t> Reads;  // every format asked for, in order
  std::map<uint32_t, TDataType> Types;  // format -> the type it is served with (none: unlabelled)
  int Enumerations = 0;       // readings that asked for the offer

  // A slow owner: ReadAsync only starts a reading, which the test ends with
  // FinishRead (the clipboard as it is then, or an incomplete reading, as a
  // deadline or a vanished owner leaves it). Otherwise a reading ends at once.
  bool SlowReads = false;
  bool ReadPending() const { return static_cast<bool>(FPendingRead); }
  void FinishRead(bool complete = true);
  int ReadsStarted = 0, ReadsCancelled = 0;
  bool Monitoring = false;
  std::function<void()> Handler;

  // IClipboardService
  void SetChangeHandler(std::function<void()> handler) override { Handler = std::move(handler); }
  uint32_t ChangeTime() const override { return ChangedAt; }
  uint32_t ChangedAt = 0;  // the server time a change reports (0: none)
  bool StartMonitoring() override { return Monitoring = true; }
  void StopMonitoring() override { Monitoring = false; }
  QByteArray GetFormatName(uint32_t format) override;
  uint32_t RegisterFormat(const QByteArray& name) override;
  bool Offer(const TClipboardSnapshot& snapshot) override;
  void ReadAsync(std::function<void(TClipboardSnapshot)> done) override;
  void CancelRead() override;
  bool CopyPrimaryToClipboard() override {
    ++PrimaryCopies;
    return false;
  }
  bool ServeAlsoAsPrimary() override {
    ++PrimaryOffers;
    return true;
  }
  int PrimaryCopies = 0, PrimaryOffers = 0;

private:
  // The clipboard as an owner would hand it over now.
  TClipboardSnapshot Read();
  std::function<void(TClipboardSnapshot)> FPendingRead;
  QMap<QByteArray, uint32_t> FIds;
  uint32_t FNext = 0x100;
};
