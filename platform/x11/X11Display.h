#pragma once
// Whether the X display that DISPLAY names takes a connection; asked before
// the toolkit opens it, which ends the process when it cannot.
bool X11DisplayOpens();
