#include "ui/forms/LabelFit.h"

#include <algorithm>
#include <optional>

#include "base/SysUtils.h"
#include "ui/forms/TextMeasurer.h"

namespace kivrel {

namespace {

constexpr std::string_view Ellipsis = "\x81\x63";  // "…"

TSize Extent(TTextMeasurer& Measure, const TFontData& Font, std::string_view Text) {
    // A caption that draws nothing still takes the room of one blank.
    std::string Measured(Text);
    if (Measured.empty() || Measured == "&") Measured += ' ';
    return LayoutText(Measure, Font, Measured, TTextFormat{}, 0).Extent;
}

bool RowsMeet(const TRect& A, const TRect& B) { return A.Top < B.Bottom && B.Top < A.Bottom; }
bool Meet(const TRect& A, const TRect& B) {
    return RowsMeet(A, B) && A.Left < B.Right && B.Left < A.Right;
}

bool GrowsLeft(const TLabelShape& L) { return L.Alignment == TAlignment::taRightJustify; }
int32_t Anchor(const TLabelShape& L) { return GrowsLeft(L) ? L.Box.Right : L.Box.Left; }

// The widest label I may be, by the client area and the other labels.
int32_t Room(const std::vector<TLabelShape>& Labels, size_t I, TSize Client, int32_t Gap) {
    const TLabelShape& L = Labels[I];
    const bool Left = GrowsLeft(L);
    const int32_t X = Anchor(L);
    int32_t Room = Left ? X : Client.Width - X;
    for (size_t J = 0; J < Labels.size(); ++J) {
        const TLabelShape& Other = Labels[J];
        if (J == I || !RowsMeet(L.Box, Other.Box)) continue;
        const int32_t Y = Anchor(Other);
        if (Other.AutoSize && GrowsLeft(Other) != Left && (Left ? Y < X : Y > X)) {
            // Growing toward each other: the span between the anchors is shared.
            const int32_t Span = Left ? X - Y : Y - X;
            Room = std::min(Room, Span - std::min(Other.Box.Width(), Span / 2) - Gap);
        } else if (Left ? Other.Box.Right <= X : Other.Box.Left >= X) {
            // A box ahead: up to its near edge.
            Room = std::min(Room, (Left ? X - Other.Box.Right : Other.Box.Left - X) - Gap);
        }
        // A box across the anchor cannot be kept clear by growing less.
    }
    return std::max(Room, 0);
}

}  // namespace

std::string CutToWidth(TTextMeasurer& Measure, const TFontData& Font, std::string_view Text,
                       int32_t MaxWidth) {
    std::string Out;
    const auto Lines = SplitAtLineBreaks(Text);
    for (size_t N = 0; N < Lines.size(); ++N) {
        if (N) Out += "\r\n";
        const std::string_view Line = Lines[N];
        if (LayoutText(Measure, Font, Line, TTextFormat{}, 0).Extent.Width <= MaxWidth) {
            Out += Line;
            continue;
        }
        // The ends of the characters as drawn: "&&" and "&" with the
        // character it marks go together.
        std::vector<size_t> Ends;
        for (size_t I = 0; I < Line.size();) {
            if (Line[I] == '&' && I + 1 < Line.size()) ++I;
            I += CharWidth(Line, I);
            Ends.push_back(I);
        }
        size_t Keep = 0;  // the longest start that fits with "…"
        for (const size_t End : Ends) {
            const std::string Try = std::string(Line.substr(0, End)) + std::string(Ellipsis);
            if (LayoutText(Measure, Font, Try, TTextFormat{}, 0).Extent.Width > MaxWidth) break;
            Keep = End;
        }
        Out += Line.substr(0, Keep);
        Out += Ellipsis;
    }
    return Out;
}

std::vector<TLabelFit> FitLabels(TTextMeasurer& Measure, const std::vector<TLabelShape>& Labels,
                                 TSize Client, int32_t MinHeight, int32_t Gap) {
    std::vector<TLabelFit> Result;
    Result.reserve(Labels.size());
    const TRect ClientRect = Bounds(0, 0, Client.Width, Client.Height);
    for (size_t I = 0; I < Labels.size(); ++I) {
        const TLabelShape& L = Labels[I];
        TLabelFit Fit{L.Box, L.Font, L.Caption};
        if (!L.AutoSize) {
            Result.push_back(std::move(Fit));
            continue;
        }
        bool Fits = L.Box.Left >= 0 && L.Box.Right <= ClientRect.Right &&
                    L.Box.Bottom <= ClientRect.Bottom;
        for (size_t J = 0; Fits && J < Labels.size(); ++J)
            if (J != I && Meet(L.Box, Labels[J].Box)) Fits = false;
        if (!Fits && L.Box.Top < Client.Height) {
            const int32_t Width = Room(Labels, I, Client, Gap);
            const int32_t Height = Client.Height - L.Box.Top;
            // Its own box when that lies in its room (the neighbour yields),
            // else the largest smaller font whose text fits.
            if (L.Box.Width() <= Width && L.Box.Height() <= Height) {
                Result.push_back(std::move(Fit));
                continue;
            }
            std::optional<TSize> Found;
            TFontData Font = L.Font;
            for (int32_t H = L.Font.Height - 1; H >= MinHeight; --H) {
                Font.Height = H;
                const TSize E = Extent(Measure, Font, L.Caption);
                if (E.Width <= Width && E.Height <= Height) {
                    Found = E;
                    break;
                }
            }
            if (!Found) {
                Font.Height = std::min(MinHeight, L.Font.Height);
                Fit.Text = CutToWidth(Measure, Font, L.Caption, Width);
                Found = Extent(Measure, Font, Fit.Text);
                Found->Width = std::min(Found->Width, Width);
            }
            Fit.Font = Font;
            const int32_t X = Anchor(L);
            const int32_t W = Found->Width;
            Fit.Box = GrowsLeft(L) ? TRect{X - W, L.Box.Top, X, L.Box.Bottom}
                                   : TRect{X, L.Box.Top, X + W, L.Box.Bottom};
        }
        Result.push_back(std::move(Fit));
    }
    return Result;
}

}  // namespace kivrel
