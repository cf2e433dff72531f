#include "ui/PadNotice.h"

#include <algorithm>

namespace kivrel {

const std::string_view NoPadText =
    "\x83\x57\x83\x87\x83\x43\x83\x58\x83\x65\x83\x42\x83\x62\x83\x4e\x82\xaa\x8c\xa9\x82\xc2"
    "\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

namespace {

bool Overlap(const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

}  // namespace

TRect PadNoticeBox(TTextMeasurer& Measure, const TFontData& Font, TSize Client,
                   const std::vector<TRect>& Taken) {
    const int32_t Width = Measure.TextWidth(Font, NoPadText);
    const int32_t Height = std::max(1, Measure.TextMetrics(Font).Height);
    if (Width > Client.Width || Height > Client.Height) return {};
    const int32_t Left = (Client.Width - Width) / 2;
    const int32_t Middle = (Client.Height - Height) / 2;
    // The centre first, then rows further and further away from it, below
    // before above.
    for (int32_t Step = 0; Step <= Client.Height / Height; ++Step)
        for (const int32_t Top : {Middle + Step * Height, Middle - Step * Height}) {
            if (Top < 0 || Top + Height > Client.Height) continue;
            const TRect Box = Bounds(Left, Top, Width, Height);
            if (std::none_of(Taken.begin(), Taken.end(),
                             [&](const TRect& T) { return Overlap(Box, T); }))
                return Box;
        }
    return {};
}

}  // namespace kivrel
