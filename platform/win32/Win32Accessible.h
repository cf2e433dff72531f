// A form window's labels through Microsoft Active Accessibility, as screen
// readers and other assistive software read them from their own process.
//
// The window answers WM_GETOBJECT for its client area (OBJID_CLIENT) with an
// IAccessible whose children are the window's labels, simple elements with
// child ids 1 ... N in drawing order (TNativeWindowSink::AccessibleLabels):
//   accName         the caption as drawn, in UTF-16
//   accRole         ROLE_SYSTEM_STATICTEXT
//   accState        STATE_SYSTEM_READONLY, and STATE_SYSTEM_SELECTED while
//                   the label is drawn bold, italic or underlined: the label
//                   that stands out from its plain neighbours
//   accDescription  the font's styles in words, "bold italic underline"
//                   (and "strike-out"), in that order; none for plain text
//   accLocation     the label's box in screen coordinates
// accHitTest finds the label under a point (the last drawn on top), and
// accNavigate walks the labels (first and last child, next and previous).
// The client area itself (CHILDID_SELF) answers as the system's standard
// client object does: name, role, state, place, parent, focus.
//
// Each call reads the labels afresh, so an object kept by a reader follows
// the window; once the window is gone it answers CO_E_OBJNOTCONNECTED.
// When a paint finds the labels changed, the changes are announced as
// WinEvents: NAMECHANGE, STATECHANGE, DESCRIPTIONCHANGE and LOCATIONCHANGE
// for a label, REORDER for the client area when their number changes.
//
// This header leaves <windows.h> out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/forms/FormBackend.h"

namespace kivrel {

// The labels of Window (an HWND) now; none once the window is gone.
using TLabelsOfWindow = std::optional<std::vector<TAccessibleLabel>> (*)(void* Window);

// Handles WM_GETOBJECT for Window: true with Result set (LresultFromObject's
// answer) for the client area; false for every other object, which the
// default handling answers.
bool AnswerGetObject(void* Window, uintptr_t WParam, intptr_t LParam, TLabelsOfWindow Labels,
                     intptr_t& Result);

// Announces what changed from Before to Now among Window's labels.
void AnnounceLabelChanges(void* Window, const std::vector<TAccessibleLabel>& Before,
                          const std::vector<TAccessibleLabel>& Now);

// The words accDescription gives for Style.
std::wstring StyleDescription(TFontStyles Style);

// The calling thread in a single-threaded COM apartment while this lives:
// readers' calls then arrive through the thread's message loop. A thread
// already in an apartment stays in its own.
class TComApartment {
public:
    TComApartment();
    ~TComApartment();
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    bool FEntered = false;
};

}  // namespace kivrel
