// What the X11 back end shows of itself beyond DisplayPort. Internal to platform/interface and
// free of X headers, so Xlib's macros (None, Bool, Status) stay out of every file that includes it.
#pragma once

#include "platform/interface/DisplayPort.h"

namespace platform {

// The X window a port made by make_x11_port shows; 0 for a port of another kind. Code that looks
// at the same window through a connection of its own (the tests) finds it with this.
unsigned long x11_window_id(const DisplayPort& port);

} // namespace platform
