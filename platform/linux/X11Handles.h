// Owners of X connections and the xkbcommon objects read over them: each
// lets its object go when it goes, so no way out of a function leaves one
// behind. Free of the X headers, whose macros (None, Bool, Status) would
// clash with Qt's names; the deleters live in X11Handles.cpp.
#pragma once

#include <memory>

typedef struct _XDisplay Display;
struct xcb_connection_t;
struct xkb_context;
struct xkb_state;

namespace kivrel {

struct TDisplayCloser {
    void operator()(Display* X) const noexcept;  // XCloseDisplay
};
struct TXcbDisconnector {
    void operator()(xcb_connection_t* C) const noexcept;  // xcb_disconnect
};
struct TXkbContextUnref {
    void operator()(xkb_context* Context) const noexcept;  // xkb_context_unref
};
struct TXkbStateUnref {
    void operator()(xkb_state* State) const noexcept;  // xkb_state_unref
};

// An Xlib display connection (XOpenDisplay).
using TUniqueDisplay = std::unique_ptr<Display, TDisplayCloser>;
// An xcb connection (xcb_connect); one that failed is an object too and
// is disconnected all the same.
using TUniqueXcb = std::unique_ptr<xcb_connection_t, TXcbDisconnector>;
using TUniqueXkbContext = std::unique_ptr<xkb_context, TXkbContextUnref>;
using TUniqueXkbState = std::unique_ptr<xkb_state, TXkbStateUnref>;

}  // namespace kivrel
