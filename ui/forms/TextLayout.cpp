/*
 * Turns a caption into positioned runs of text and, separately, into its plain reading without
 * mnemonic marks. Layout goes line by line: plain characters collect in a pending segment, which
 * becomes a run when a tab, an underlined character or the line's end interrupts it. Runs are
 * placed from the line's left edge first and shifted for alignment once the line's full width is
 * known.
 */
#include "ui/forms/TextLayout.h"

#include <algorithm>

#include "base/SysUtils.h"
#include "ui/forms/TextMeasurer.h"

namespace kivrel {

// Pairs are taken from the left, so "&&&x" gives "&x".
std::string WithoutMnemonics(std::string_view Text) {
    std::string Out;
    size_t I = 0;
    while (I < Text.size()) {
        if (Text[I] == '&') {
            ++I;  // the mark; "&&" keeps the second
            if (I < Text.size() && Text[I] == '&') Out += Text[I++];
            continue;
        }
        const size_t Length = CharWidth(Text, I);
        Out.append(Text, I, Length);
        I += Length;
    }
    return Out;
}

TTextLayoutResult LayoutText(TTextMeasurer& Measure, const TFontData& Font, std::string_view Text,
                             const TTextFormat& Format, int32_t BoxWidth) {
    const TTextMetrics Metrics = Measure.TextMetrics(Font);
    // At least 1, because the tab step divides by it.
    const int32_t TabWidth = std::max<int32_t>(1, 8 * Metrics.AverageCharWidth);

    TTextLayoutResult Result;
    const auto Lines = SplitAtLineBreaks(Text);
    int32_t Y = 0;
    for (const auto Line : Lines) {
        std::vector<TTextRun> Runs;
        int32_t X = 0;
        std::string Segment;
        int32_t SegmentX = 0;
        auto Flush = [&] {
            if (Segment.empty()) return;
            const int32_t Width = Measure.TextWidth(Font, Segment);
            // The width is measured above because this move gives the text away; clear() then
            // makes the moved-from string reliably empty for the next segment.
            Runs.push_back(TTextRun{SegmentX, Y, std::move(Segment), false});
            Segment.clear();
            X += Width;
        };
        auto Append = [&](std::string_view Piece) {
            // X stays put while a segment is pending, so the pending text must be flushed before
            // anything else reads or moves X.
            if (Segment.empty()) SegmentX = X;
            Segment += Piece;
        };

        size_t I = 0;
        while (I < Line.size()) {
            const char C = Line[I];
            if (C == '\t' && Format.ExpandTabs) {
                Flush();
                // Always moves on, even from a stop: with a TabWidth of 48, 0 goes to 48, 48 to 96
                // and 50 to 96.
                X = (X / TabWidth + 1) * TabWidth;
                ++I;
            } else if (C == '&' && Format.Mnemonics) {
                if (I + 1 >= Line.size()) {
                    ++I;  // a trailing "&" marks nothing
                } else if (Line[I + 1] == '&') {
                    // Stays in the pending segment, so "A&&B" is one run, "A&B".
                    Append("&");
                    I += 2;
                } else if (Line[I + 1] == '\t') {
                    ++I;  // nothing to underline: the tab is handled next
                } else {
                    // The marked character needs its own run: "Sa&ve" gives "Sa", an underlined
                    // "v" and "e".
                    Flush();
                    const size_t Length = CharWidth(Line, I + 1);
                    std::string Marked(Line.substr(I + 1, Length));
                    const int32_t Width = Measure.TextWidth(Font, Marked);
                    Runs.push_back(TTextRun{X, Y, std::move(Marked), true});
                    X += Width;
                    I += 1 + Length;
                }
            } else {
                const size_t Length = CharWidth(Line, I);
                Append(Line.substr(I, Length));
                I += Length;
            }
        }
        // Brings X up to the full line width, which the alignment below relies on.
        Flush();

        // Negative when the line is wider than the box: width 131 in a box of 100 gives -15
        // centred and -31 flush right, so the runs start left of the box.
        int32_t Offset = 0;
        if (Format.Alignment == TAlignment::taCenter)
            Offset = (BoxWidth - X) / 2;
        else if (Format.Alignment == TAlignment::taRightJustify)
            Offset = BoxWidth - X;
        for (auto& Run : Runs) {
            Run.X += Offset;
            Result.Runs.push_back(std::move(Run));
        }
        Result.Extent.Width = std::max(Result.Extent.Width, X);
        // An empty line adds no run but still takes its height.
        Y += Metrics.Height;
    }
    Result.Extent.Height = Y;
    return Result;
}

}  // namespace kivrel
