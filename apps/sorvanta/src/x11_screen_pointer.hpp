#pragma once
// The pointer as the X server knows it (XQueryPointer on the default screen's root window): its
// desktop position and the Lock modifier, which X keeps set while Caps Lock is toggled on. The
// source opens a connection of its own on its first read and keeps it; without an X server
// every read fails with "no X server answers on DISPLAY", and a pointer on another X screen
// (whose coordinates are not this desktop's) fails with "the pointer is on another X screen".

#include "app/cursor.hpp"

namespace app {

[[nodiscard]] PointerSource x11_pointer_source();

} // namespace app
