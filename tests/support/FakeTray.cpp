/*
 * Records what each icon sends and plays events back to its handler. An icon's index in creation
 * order links its handler, its alive flag and its entries in Calls. Shown and the other queries
 * work from those records, so Clear also resets what they report.
 */
#include "tests/support/FakeTray.h"

class TFakeTrayIcon : public ITrayIcon {
public:
  TFakeTrayIcon(TFakeTrayService* owner, int index) : FOwner(owner), FIndex(index) {}
  // Writes through a plain pointer, so the service must outlive its icons.
  ~TFakeTrayIcon() override { FOwner->FAlive[FIndex] = false; }
  bool Notify(uint32_t operation, const TNotifyIconData& data) override {
    const bool ok = FOwner->Refuse.count(operation) == 0;
    FOwner->Calls.push_back({FIndex, operation, data});
    // Pushed for every call, refused ones too, because Shown pairs both lists by index.
    FOwner->FAccepted.push_back(ok);
    return ok;
  }

private:
  TFakeTrayService* FOwner;
  int FIndex;
};

std::unique_ptr<ITrayIcon> TFakeTrayService::CreateIcon(TEventHandler handler) {
  FHandlers.push_back(std::move(handler));
  FAlive.push_back(true);
  return std::make_unique<TFakeTrayIcon>(this, IconCount() - 1);
}

void TFakeTrayService::Send(std::initializer_list<uint32_t> events, int icon) {
  if (icon < 0) icon = IconCount() - 1;
  if (icon < 0 || icon >= IconCount()) return;
  for (uint32_t e : events) {
    // Checked before each event, since a handler may destroy its own icon midway.
    if (!FAlive[icon] || !FHandlers[icon]) return;
    FHandlers[icon](e);
  }
}

std::vector<uint32_t> TFakeTrayService::Operations() const {
  std::vector<uint32_t> ops;
  for (const auto& c : Calls) ops.push_back(c.Operation);
  return ops;
}

const TTrayCall* TFakeTrayService::Last(uint32_t operation) const {
  for (auto it = Calls.rbegin(); it != Calls.rend(); ++it)
    if (it->Operation == operation) return &*it;
  return nullptr;
}

std::vector<TNotifyIconData> TFakeTrayService::Balloons() const {
  std::vector<TNotifyIconData> out;
  for (const auto& c : Calls)
    if ((c.Operation == NIM_ADD || c.Operation == NIM_MODIFY) && (c.Data.Flags & NIF_INFO)) out.push_back(c.Data);
  return out;
}

// Replays accepted calls only: an accepted add followed by a refused delete still counts as shown.
bool TFakeTrayService::Shown(int icon) const {
  if (icon < 0) icon = IconCount() - 1;
  bool shown = false;
  for (size_t i = 0; i < Calls.size(); ++i) {
    if (Calls[i].Icon != icon || !FAccepted[i]) continue;
    if (Calls[i].Operation == NIM_ADD) shown = true;
    if (Calls[i].Operation == NIM_DELETE) shown = false;
  }
  return shown;
}
