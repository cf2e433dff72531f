/*
 * Reads a single 32-bit window property through Xlib, giving 0 for whatever does not match
 * exactly, so a stored 0 and a missing property look the same to the caller.
 */
#include "platform/linux/X11Property.h"

#include <X11/Xlib.h>

namespace kivrel {

uint64_t OneItemProperty(Display* X, unsigned long Window, unsigned long Property,
                         unsigned long Type) {
    Atom Actual = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    uint64_t Result = 0;
    // Xlib hands format 32 back as longs.
    if (XGetWindowProperty(X, Window, Property, 0, 1, False, Type, &Actual, &Format, &Count,
                           &After, &Data) == Success &&
        Data != nullptr && Actual == Type && Format == 32 && Count == 1)
        Result = *reinterpret_cast<unsigned long*>(Data);
    // Xlib may hand back a buffer even when the checks above turned it down.
    if (Data) XFree(Data);
    return Result;
}

}  // namespace kivrel
