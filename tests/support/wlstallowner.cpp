// A Wayland clipboard owner that never answers: it offers the MIME types of
// its arguments, takes every request for them and keeps the pipes open
// without writing a byte. Says "owned" once the compositor has the
// selection; ends when its stdin closes. With --primary first it owns the
// primary selection instead.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include <wayland-client.h>

#include "platform/wayland/WaylandConnection.h"
#include "tests/support/DriverInput.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {
std::vector<int> g_held;
}

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  auto link = TWaylandConnection::Get();
  if (!link || !link->DataControl() || !link->Seat()) {
    std::fprintf(stderr, "wlstallowner: no Wayland data-control\n");
    return 1;
  }
  auto* device = zwlr_data_control_manager_v1_get_data_device(link->DataControl(), link->Seat());
  auto* source = zwlr_data_control_manager_v1_create_data_source(link->DataControl());
  static const zwlr_data_control_source_v1_listener listener = {
      [](void*, zwlr_data_control_source_v1*, const char*, int32_t fd) { g_held.push_back(fd); },
      [](void*, zwlr_data_control_source_v1*) {}};
  zwlr_data_control_source_v1_add_listener(source, &listener, nullptr);
  const bool primary = argc > 1 && std::strcmp(argv[1], "--primary") == 0;
  for (int i = primary ? 2 : 1; i < argc; ++i) zwlr_data_control_source_v1_offer(source, argv[i]);
  if (primary)
    zwlr_data_control_device_v1_set_primary_selection(device, source);
  else
    zwlr_data_control_device_v1_set_selection(device, source);
  link->Roundtrip();
  std::printf("owned\n");
  std::fflush(stdout);
  ReadStdinLines([](const QByteArray&) {});
  return app.exec();
}
