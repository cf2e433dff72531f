/*
 * Talks to the X server about the active top-level window in two ways: through the window
 * manager's root properties when one is alive, through the input focus and the window tree when
 * none is. Each query or activation checks anew for a manager, so one may start or end meanwhile.
 * WatchActiveWindow selects the events that TakeEvents later reads, and TakeEvents extends the
 * watch to windows as they appear.
 */
#include "platform/linux/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <utility>

#include "platform/linux/X11Property.h"

namespace kivrel {

namespace {

// Errors about windows that vanished between two requests are expected
// here; Xlib's default handler would end the program.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

uint64_t WindowProperty(Display* X, Window W, Atom Property) {
    return OneItemProperty(X, W, Property, XA_WINDOW);
}

}  // namespace

std::unique_ptr<TX11Desktop> TX11Desktop::Open(const char* DisplayName) {
    TUniqueDisplay X(XOpenDisplay(DisplayName));
    if (!X) return nullptr;
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(IgnoreXError);
    return std::unique_ptr<TX11Desktop>(new TX11Desktop(std::move(X)));
}

// Dpy() reads FDisplay, so that member must stay declared before the atoms: members are
// initialised in declaration order.
TX11Desktop::TX11Desktop(TUniqueDisplay X)
    : FDisplay(std::move(X)),
      FActiveAtom(XInternAtom(Dpy(), "_NET_ACTIVE_WINDOW", False)),
      FCheckAtom(XInternAtom(Dpy(), "_NET_SUPPORTING_WM_CHECK", False)) {}
TX11Desktop::~TX11Desktop() = default;

int TX11Desktop::Fd() const noexcept { return XConnectionNumber(Dpy()); }

bool TX11Desktop::HasWindowManager() {
    const uint64_t W = WindowProperty(Dpy(), DefaultRootWindow(Dpy()), FCheckAtom);
    // The check window names itself when the manager is alive.
    return W != 0 && WindowProperty(Dpy(), static_cast<Window>(W), FCheckAtom) == W;
}

uint64_t TX11Desktop::TopLevelOf(uint64_t W) {
    const Window Root = DefaultRootWindow(Dpy());
    Window Current = static_cast<Window>(W);
    // Climbs from a nested window to the root's child: for a field inside a client inside a frame,
    // the frame is returned. None, PointerRoot and the root itself give 0, as does a window that
    // vanished on the way.
    while (Current != None && Current != PointerRoot && Current != Root) {
        Window RootReturn = None, Parent = None;
        Window* Children = nullptr;
        unsigned Count = 0;
        if (!XQueryTree(Dpy(), Current, &RootReturn, &Parent, &Children, &Count)) return 0;
        if (Children) XFree(Children);
        if (Parent == Root) return Current;
        Current = Parent;
    }
    return 0;
}

uint64_t TX11Desktop::ActiveWindow() {
    if (HasWindowManager()) return WindowProperty(Dpy(), DefaultRootWindow(Dpy()), FActiveAtom);
    Window Focus = None;
    int Revert = 0;
    XGetInputFocus(Dpy(), &Focus, &Revert);
    return TopLevelOf(Focus);
}

void TX11Desktop::WatchActiveWindow() {
    const Window Root = DefaultRootWindow(Dpy());
    // Selected before the children are listed, so a child made in between is reported by
    // CreateNotify. One call names all three masks, because a later one on the same window would
    // replace them.
    XSelectInput(Dpy(), Root, PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask);
    // Without a window manager the focus moves between the root's children,
    // whose common parent (the root) hears nothing of it: each child is
    // watched itself, those made later as they come.
    Window RootReturn = None, Parent = None;
    Window* Children = nullptr;
    unsigned Count = 0;
    if (XQueryTree(Dpy(), Root, &RootReturn, &Parent, &Children, &Count)) {
        for (unsigned I = 0; I < Count; ++I) XSelectInput(Dpy(), Children[I], FocusChangeMask);
        if (Children) XFree(Children);
    }
    // XSelectInput only queues its request; a caller going to sleep on the socket would otherwise
    // wait for events not yet asked for.
    XFlush(Dpy());
}

bool TX11Desktop::TakeEvents() {
    const Window Root = DefaultRootWindow(Dpy());
    bool Changed = false;
    while (XPending(Dpy()) > 0) {
        XEvent E;
        XNextEvent(Dpy(), &E);
        switch (E.type) {
        case PropertyNotify:
            if (E.xproperty.window == Root &&
                (E.xproperty.atom == FActiveAtom || E.xproperty.atom == FCheckAtom))
                Changed = true;
            break;
        case CreateNotify:
            // It may have taken the focus before it was watched.
            XSelectInput(Dpy(), E.xcreatewindow.window, FocusChangeMask);
            Changed = true;
            break;
        case ReparentNotify:
            // A window handed back to the root is top-level again and needs its own watch.
            if (E.xreparent.parent == Root)
                XSelectInput(Dpy(), E.xreparent.window, FocusChangeMask);
            Changed = true;
            break;
        case FocusIn:
        case FocusOut:
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
            Changed = true;
            break;
        default:  // moves, resizes, restacking: nothing for the activation
            break;
        }
    }
    return Changed;
}

bool TX11Desktop::Activate(uint64_t W) {
    if (W == 0) return false;
    XWindowAttributes Attributes;
    if (!XGetWindowAttributes(Dpy(), static_cast<Window>(W), &Attributes)) return false;
    const Window Root = DefaultRootWindow(Dpy());
    if (HasWindowManager()) {
        XEvent E{};
        E.xclient.type = ClientMessage;
        E.xclient.window = static_cast<Window>(W);
        E.xclient.message_type = FActiveAtom;
        E.xclient.format = 32;
        E.xclient.data.l[0] = 2;  // from a pager: the user asked for it
        E.xclient.data.l[1] = CurrentTime;
        E.xclient.data.l[2] = 0;
        XSendEvent(Dpy(), Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
    } else {
        XRaiseWindow(Dpy(), static_cast<Window>(W));
        // X refuses the focus to a window that is not viewable, so such a window is just raised.
        if (Attributes.map_state == IsViewable)
            XSetInputFocus(Dpy(), static_cast<Window>(W), RevertToPointerRoot, CurrentTime);
    }
    // Sends the queued requests and waits until the server has handled them; true then means
    // asked, not activated.
    XSync(Dpy(), False);
    return true;
}

}  // namespace kivrel
