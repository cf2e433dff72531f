#include "ui/forms/StdCtrls.h"

#include <algorithm>

#include "ui/forms/LabelFit.h"
#include "ui/forms/TextLayout.h"
#include "ui/forms/WindowSystem.h"

namespace kivrel {

// Its labels go while it is still whole: each leaves the list itself.
TLabelParent::~TLabelParent() { DestroyComponents(); }

TLabel::TLabel(TLabelParent& Parent) : TComponent(&Parent), FParent(Parent) {
    FFont.OnChange = [this] {
        AdjustBounds();
        Invalidate();
    };
    FParent.FLabels.push_back(this);
}

TLabel::~TLabel() {
    FFont.OnChange = nullptr;
    std::erase(FParent.FLabels, this);
}

void TLabel::Invalidate() {
    // A fitted label's room depends on the others: the form draws all anew.
    if (FParent.FitsLabels())
        FParent.Invalidate();
    else
        FParent.Invalidate(FBounds);
}

void TLabel::SetCaption(std::string Caption) {
    if (Caption == FCaption) return;
    FCaption = std::move(Caption);
    AdjustBounds();
    // Still needed after AdjustBounds: with a fixed box, or a new text of the same extent, nothing
    // has been marked yet.
    Invalidate();
}

void TLabel::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    const TRect New = Bounds(Left, Top, Width, Height);
    if (New == FBounds) return;
    // The old box is marked before FBounds changes, the new one after, so that a moved or shrunken
    // label leaves no remains behind.
    Invalidate();
    FBounds = New;
    Invalidate();
}

void TLabel::SetAlignment(TAlignment Value) {
    if (Value == FAlignment) return;
    FAlignment = Value;
    Invalidate();
}

void TLabel::SetAutoSize(bool Value) {
    if (Value == FAutoSize) return;
    FAutoSize = Value;
    AdjustBounds();
}

void TLabel::SetLayout(TTextLayout Value) {
    if (Value == FLayout) return;
    FLayout = Value;
    Invalidate();
}

void TLabel::SetTransparent(bool Value) {
    if (Value == FTransparent) return;
    FTransparent = Value;
    Invalidate();
}

void TLabel::AdjustBounds() {
    if (!FAutoSize) return;
    // A caption that draws nothing still takes the room of one blank.
    std::string Text = FCaption;
    if (Text.empty() || Text == "&") Text += ' ';
    const TTextFormat Format{FAlignment, true, true};
    const TSize Extent = LayoutText(FParent.TextMeasurer(), FFont.Data(), Text, Format, 0).Extent;
    int32_t NewLeft = FBounds.Left;
    if (FAlignment == TAlignment::taRightJustify) NewLeft = FBounds.Right - Extent.Width;
    SetBounds(NewLeft, FBounds.Top, Extent.Width, Extent.Height);
}

void TLabel::Paint(TCanvas& Canvas, const TLabelFit* Fit) {
    const TRect& Box = Fit ? Fit->Box : FBounds;
    const TFontData& LabelFont = Fit ? Fit->Font : FFont.Data();
    const std::string& Text = Fit ? Fit->Text : FCaption;
    if (!FTransparent) Canvas.FillRect(Box, FParent.Color());
    const TTextFormat Format{FAlignment, true, true};
    const auto Layout = LayoutText(FParent.TextMeasurer(), LabelFont, Text, Format, Box.Width());
    int32_t Y = Box.Top;
    if (FLayout == TTextLayout::tlCenter)
        Y += (Box.Height() - Layout.Extent.Height) / 2;
    else if (FLayout == TTextLayout::tlBottom)
        Y += Box.Height() - Layout.Extent.Height;
    for (const auto& Run : Layout.Runs) {
        TFontData Font = LabelFont;
        if (Run.Underline) Font.Style = Font.Style + TFontStyles{TFontStyle::fsUnderline};
        Canvas.DrawTextRun(Box.Left + Run.X, Y + Run.Y, Run.Text, Font, Box);
    }
}

}  // namespace kivrel
