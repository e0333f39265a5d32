#pragma once
// The program that has the focus, from wlr foreign-toplevel: the app id of
// the toplevel whose state says activated.
#include <QString>
#include <memory>

class TWaylandConnection;

class IWaylandFocus {
public:
  virtual ~IWaylandFocus() = default;
  // Empty when nothing is activated or the compositor does not tell.
  virtual QString ActiveAppId() const = 0;
};

// Null when the compositor offers no foreign-toplevel management.
std::shared_ptr<IWaylandFocus> CreateWaylandFocus(std::shared_ptr<TWaylandConnection> link);
