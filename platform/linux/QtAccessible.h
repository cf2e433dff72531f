// A form window's labels through Qt's accessibility, as screen readers read
// them over AT-SPI on the desktop, and as the tests read them in process
// (QAccessible::queryAccessibleInterface).
//
// The client area of a form window (a widget that is a TLabelSource) is an
// accessible object of role Client whose children are the window's labels,
// in drawing order (TNativeWindowSink::AccessibleLabels):
//   role            QAccessible::StaticText
//   text(Name)      the caption as drawn, UTF-8 to QString
//   text(Description) the font's styles in words, "bold italic underline"
//                   (and "strike-out"), in that order; empty for plain text
//   rect()          the label's box in screen coordinates
//   state()         readOnly; selected while the label is drawn bold, italic
//                   or underlined: the label that stands out from its plain
//                   neighbours; invisible while the window is hidden
// childAt() finds the label under a point (the last drawn on top). Each
// question reads the labels afresh; once the window is gone its labels
// are no longer valid. When a paint finds the labels changed, the changes
// are announced (AnnounceLabelChanges): readers that keep what they read,
// as screen readers over AT-SPI do, follow them by these events only.
#pragma once

#include <optional>
#include <vector>

#include "ui/forms/FormBackend.h"

class QWidget;

namespace kivrel {

// A widget whose area shows labels.
class TLabelSource {
public:
    virtual ~TLabelSource() = default;
    // The labels now; none once the window's sink is gone.
    virtual std::optional<std::vector<TAccessibleLabel>> AccessibleLabels() const = 0;
};

// Makes every widget that is a TLabelSource accessible as above (installs
// Qt's accessibility factory; once per process, later calls do nothing).
void InstallLabelAccessibility();

// Announces what changed from Before to Now among the labels of Client (a
// TLabelSource widget), while accessibility is active: for a label
// NameChanged, SelectionAdd or SelectionRemove when it becomes selected or
// no longer is, DescriptionChanged and LocationChanged. A label that came
// after the others (the main window's no-pad notice) is announced as
// created; labels gone from the end reorder the client area. Nothing at
// the first paint (Before empty): nothing was read before.
void AnnounceLabelChanges(QWidget* Client, const std::vector<TAccessibleLabel>& Before,
                          const std::vector<TAccessibleLabel>& Now);

}  // namespace kivrel
