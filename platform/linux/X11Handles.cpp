/*
 * Deleters that let each X11 and xkbcommon handle go through its own library call; std::unique_ptr
 * calls them only for a non-null pointer, so none checks.
 */
#include "platform/linux/X11Handles.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

namespace kivrel {

void TDisplayCloser::operator()(Display* X) const noexcept { XCloseDisplay(X); }
void TXcbDisconnector::operator()(xcb_connection_t* C) const noexcept { xcb_disconnect(C); }
void TXkbContextUnref::operator()(xkb_context* Context) const noexcept {
    xkb_context_unref(Context);
}
void TXkbStateUnref::operator()(xkb_state* State) const noexcept { xkb_state_unref(State); }

}  // namespace kivrel
