/*
 * Follows the compositor's open toplevels and answers which app id is active. The manager's
 * listener registers each new handle, whose own events then fill a pending copy of its properties.
 * The done event turns the pending copy into the current one, and queries read only the current
 * one. The answer is therefore as fresh as the last events dispatched on the connection; asking
 * does not contact the compositor.
 */
#include "platform/wayland/WaylandToplevels.h"

#include <wayland-client.h>

#include <map>

#include "platform/wayland/WaylandConnection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

// Each property is held twice: the Pending member takes events as they come, the other changes
// only on done. A reader thus never sees a new app id paired with an old activation state.
struct TToplevel {
  QString AppId, PendingAppId;
  bool Activated = false, PendingActivated = false;
};

class TWaylandFocus final : public IWaylandFocus {
public:
  explicit TWaylandFocus(std::shared_ptr<TWaylandConnection> link) : FLink(std::move(link)) {}
  ~TWaylandFocus() override {
    // Handles closed earlier have already left the map, so none is destroyed twice.
    for (auto& [handle, t] : FToplevels) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  }

  void Init() {
    // libwayland keeps the pointer to the listener rather than a copy, so it must outlive this
    // call; static storage ensures that. The same holds for the one in Add.
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {
        [](void* d, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* h) {
          static_cast<TWaylandFocus*>(d)->Add(h);
        },
        [](void*, zwlr_foreign_toplevel_manager_v1*) {}};
    zwlr_foreign_toplevel_manager_v1_add_listener(FLink->Toplevels(), &listener, this);
    FLink->Roundtrip();
  }

  QString ActiveAppId() const override {
    // The map is ordered by handle address, so if several toplevels are activated, the one with
    // the lowest address is reported, not the latest.
    for (const auto& [handle, t] : FToplevels)
      if (t.Activated) return t.AppId;
    return {};
  }

private:
  void Add(zwlr_foreign_toplevel_handle_v1* h) {
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},  // title
        [](void* d, zwlr_foreign_toplevel_handle_v1* h, const char* id) {
          static_cast<TWaylandFocus*>(d)->FToplevels[h].PendingAppId = QString::fromUtf8(id);
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void* d, zwlr_foreign_toplevel_handle_v1* h, wl_array* states) {
          // The array holds the complete set of states, so starting from false is what clears the
          // flag: an empty array means not activated. Its size is in bytes, so 8 bytes are two
          // states.
          bool active = false;
          const auto* s = static_cast<const uint32_t*>(states->data);
          for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            active = active || s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
          static_cast<TWaylandFocus*>(d)->FToplevels[h].PendingActivated = active;
        },
        [](void* d, zwlr_foreign_toplevel_handle_v1* h) {  // done: the pending state holds
          TToplevel& t = static_cast<TWaylandFocus*>(d)->FToplevels[h];
          t.AppId = t.PendingAppId;
          t.Activated = t.PendingActivated;
        },
        [](void* d, zwlr_foreign_toplevel_handle_v1* h) {  // closed
          // The entry goes together with the proxy, so a closed toplevel can no longer be reported
          // as active.
          static_cast<TWaylandFocus*>(d)->FToplevels.erase(h);
          zwlr_foreign_toplevel_handle_v1_destroy(h);
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}};  // parent
    // Starts empty and not activated, so a toplevel is not reported until its first done event.
    FToplevels[h] = {};
    zwlr_foreign_toplevel_handle_v1_add_listener(h, &listener, this);
  }

  std::shared_ptr<TWaylandConnection> FLink;
  std::map<zwlr_foreign_toplevel_handle_v1*, TToplevel> FToplevels;
};

}  // namespace

std::shared_ptr<IWaylandFocus> CreateWaylandFocus(std::shared_ptr<TWaylandConnection> link) {
  // Init passes the manager on unchecked, so it has to be present by this point.
  if (!link || !link->Toplevels()) return nullptr;
  auto f = std::make_shared<TWaylandFocus>(std::move(link));
  f->Init();
  return f;
}
