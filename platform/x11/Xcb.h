#pragma once
// How this folder talks xcb, in one place:
//  - replies, events and errors are owned (TReply, TEvent, TError) and freed
//    exactly once;
//  - OpenConnection connects to $DISPLAY and finds the default screen;
//  - Accepted waits for a checked request and says whether the server took it;
//  - property values and other payloads are read with memcpy (ValueAt,
//    Values), since X data carry no alignment promise for C++ objects.
#include <xcb/xcb.h>

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace xcb {

struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;
using TEvent = TReply<xcb_generic_event_t>;
using TError = TReply<xcb_generic_error_t>;

// A connection and its default screen; both null when there is none.
struct TConnection {
  xcb_connection_t* Connection = nullptr;
  xcb_screen_t* Screen = nullptr;
};

// Connects to $DISPLAY. On failure nothing stays open.
inline TConnection OpenConnection() {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (!c) return {};
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return {};
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return {};
  }
  return {c, it.data};
}

// Waits for a checked request: true when the server accepted it.
inline bool Accepted(xcb_connection_t* c, xcb_void_cookie_t cookie) { return !TError(xcb_request_check(c, cookie)); }

// The index-th T of a payload, or fallback when the payload is too short.
template <class T>
T ValueAt(const void* data, size_t size, size_t index, T fallback = T()) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (size / sizeof(T) <= index) return fallback;
  T value;
  std::memcpy(&value, static_cast<const char*>(data) + index * sizeof(T), sizeof(T));
  return value;
}
template <class T>
T ValueAt(const QByteArray& data, size_t index, T fallback = T()) {
  return ValueAt<T>(data.constData(), size_t(data.size()), index, fallback);
}

// Every whole T of a payload.
template <class T>
std::vector<T> Values(const void* data, size_t size) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<T> out(size / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), data, out.size() * sizeof(T));
  return out;
}
template <class T>
std::vector<T> Values(const QByteArray& data) {
  return Values<T>(data.constData(), size_t(data.size()));
}

}  // namespace xcb
