#include "store/SyncModel.h"

#include <algorithm>

namespace {
// Sets a value when v is later than the event that set it last. Equal
// versions (one device repeating a stamp) keep the first in log order,
// which every machine reads the same.
bool Takes(std::optional<TSyncVersion>& current, const TSyncVersion& v) {
  if (current && !(v > *current)) return false;
  current = v;
  return true;
}
}  // namespace

bool TSyncModel::Apply(const TSyncDeviceId& from, const TSyncEvent& e) {
  const TSyncVersion v{e.Stamp, from};
  if (e.Kind == TSyncEventKind::Name) {
    auto it = FNames.find(from);
    if (it != FNames.end() && !(e.Stamp > it->second.first)) return false;
    const bool changed = it == FNames.end() || it->second.second != e.Name;
    FNames[from] = {e.Stamp, e.Name};
    return changed;
  }
  // Only the maker of a clip adds it: another device cannot take over a name.
  if (e.Kind == TSyncEventKind::Add && e.Clip.Device != from) return false;

  auto [it, fresh] = FEntries.try_emplace(e.Clip);
  TEntry& entry = it->second;
  if (fresh) entry.Clip.Key = e.Clip;
  if (entry.Deleted) return false;
  TSyncClip& clip = entry.Clip;
  const bool shown = entry.Added;
  bool changed = false;
  switch (e.Kind) {
    case TSyncEventKind::Add:
    case TSyncEventKind::Content:
      if (Takes(entry.ContentVersion, v)) {
        clip.ClipType = e.ClipType;
        clip.Text = e.Text;
        clip.Payloads = e.Payloads;
        clip.PayloadDevice = from;
        clip.ContentVersion = v;
        changed = true;
      }
      if (e.Kind == TSyncEventKind::Add) {
        // The clip goes to the end as of its stamp, with its shortcuts,
        // unless later events already moved it or changed them.
        if (Takes(entry.PositionVersion, v)) {
          clip.Position = SyncPositionOfStamp(e.Stamp);
          changed = true;
        }
        for (size_t i = 0; i < 3; ++i)
          if (Takes(entry.ShortCutVersions[i], v)) {
            clip.ShortCuts[i] = e.ShortCuts[i];
            changed = true;
          }
        entry.Added = true;
        return !shown || changed;
      }
      return shown && changed;
    case TSyncEventKind::Delete:
      entry.Deleted = true;
      return shown;
    case TSyncEventKind::Move:
      if (!Takes(entry.PositionVersion, v)) return false;
      clip.Position = e.Position;
      return shown;
    case TSyncEventKind::ShortCuts:
      for (size_t i = 0; i < 3; ++i)
        if ((e.ShortCutMask & (1u << i)) && Takes(entry.ShortCutVersions[i], v)) {
          clip.ShortCuts[i] = e.ShortCuts[i];
          changed = true;
        }
      return shown && changed;
    case TSyncEventKind::Name: break;
  }
  return false;
}

std::vector<const TSyncClip*> TSyncModel::Clips() const {
  std::vector<const TSyncClip*> out;
  for (const auto& [key, entry] : FEntries)
    if (entry.Added && !entry.Deleted) out.push_back(&entry.Clip);
  std::sort(out.begin(), out.end(), [](const TSyncClip* a, const TSyncClip* b) {
    if (a->Position != b->Position) return a->Position < b->Position;
    return a->Key < b->Key;
  });
  return out;
}

const TSyncClip* TSyncModel::Find(const TSyncClipKey& key) const {
  auto it = FEntries.find(key);
  return it != FEntries.end() && it->second.Added && !it->second.Deleted ? &it->second.Clip : nullptr;
}

bool TSyncModel::IsDeleted(const TSyncClipKey& key) const {
  auto it = FEntries.find(key);
  return it != FEntries.end() && it->second.Deleted;
}

std::vector<TSyncClipKey> TSyncModel::DeletedKeys() const {
  std::vector<TSyncClipKey> out;
  for (const auto& [key, entry] : FEntries)
    if (entry.Deleted) out.push_back(key);
  return out;
}

QString TSyncModel::DeviceName(const TSyncDeviceId& device) const {
  auto it = FNames.find(device);
  return it == FNames.end() ? QString() : it->second.second;
}
