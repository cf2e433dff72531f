// A window property holding one 32-bit item (a window, a cardinal), as
// the window manager and clients set them. Free of the X headers, like
// X11Handles.h: Window, Atom and the property's type are XIDs.
#pragma once

#include <cstdint>

typedef struct _XDisplay Display;

namespace kivrel {

// The one item of Window's Property when it has type Type and format 32;
// 0 when Window lacks it, it is of another type or size, or Window is gone.
uint64_t OneItemProperty(Display* X, unsigned long Window, unsigned long Property,
                         unsigned long Type);

}  // namespace kivrel
