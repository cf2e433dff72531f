// The main window's notice while no pad is open for its capture: one
// short line in grey, "ジョイスティックが見つかりません", in the empty
// centre of the client area. It is never drawn over a label: where the
// centre is taken it moves up or down to the nearest free row, and where
// no row is free it is not shown. Screen readers read it as one more
// static text after the labels, while it is shown.
#pragma once

#include <string_view>
#include <vector>

#include "ui/forms/FormTypes.h"
#include "ui/forms/TextMeasurer.h"

namespace kivrel {

extern const std::string_view NoPadText;

// COLOR_GRAYTEXT, the system's colour of inactive text.
inline constexpr TColor clGrayText = 0x80000011;

// The notice's box in a client area of size Client, in Font, clear of
// every box of Taken; empty when it fits nowhere.
TRect PadNoticeBox(TTextMeasurer& Measure, const TFontData& Font, TSize Client,
                   const std::vector<TRect>& Taken);

}  // namespace kivrel
