// The label: a caption drawn in a box of the form's client area.
//
// - AutoSize: the label takes the extent of its text (an empty caption
//   measures as one blank) whenever its caption or font changes. A
//   right-aligned label keeps its right edge and grows to the left; the
//   others keep their left edge. The top never moves.
// - Without AutoSize the box stays; the text is laid out in it (vertical
//   alignment Layout) and cut off at its edges.
// - Opaque unless Transparent: the box is filled with the form's colour
//   before the text is drawn. Text is laid out by LayoutText, mnemonics on.
#pragma once

#include <string>
#include <vector>

#include "ui/forms/Classes.h"
#include "ui/forms/FormLayout.h"
#include "ui/forms/Graphics.h"

namespace kivrel {

class TCanvas;
class TLabel;
class TTextMeasurer;
struct TLabelFit;

// What labels are placed on (TForm): it owns them, keeps them in drawing
// order and gives them the measure of text, the background and where to
// draw anew.
class TLabelParent : public TComponent {
public:
    using TComponent::TComponent;
    ~TLabelParent() override;

    // The labels, in creation (and drawing) order.
    const std::vector<TLabel*>& Labels() const noexcept { return FLabels; }

    virtual TTextMeasurer& TextMeasurer() const noexcept = 0;
    virtual TColor Color() const noexcept = 0;
    // Whether a label's room depends on the others (LabelFit.h).
    virtual bool FitsLabels() const noexcept = 0;
    // Marks a client rectangle (or the whole client area) for repainting.
    virtual void Invalidate(const TRect& Rect) = 0;
    virtual void Invalidate() = 0;

private:
    friend class TLabel;
    std::vector<TLabel*> FLabels;
};

class TLabel : public TComponent {
public:
    // Owned by Parent and drawn on it, after the labels created before.
    explicit TLabel(TLabelParent& Parent);
    ~TLabel() override;

    const std::string& Caption() const noexcept { return FCaption; }
    void SetCaption(std::string Caption);
    TFont& Font() noexcept { return FFont; }
    const TFont& Font() const noexcept { return FFont; }

    int32_t Left() const noexcept { return FBounds.Left; }
    int32_t Top() const noexcept { return FBounds.Top; }
    int32_t Width() const noexcept { return FBounds.Width(); }
    int32_t Height() const noexcept { return FBounds.Height(); }
    const TRect& BoundsRect() const noexcept { return FBounds; }
    void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);

    TAlignment Alignment() const noexcept { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const noexcept { return FAutoSize; }
    void SetAutoSize(bool Value);
    TTextLayout Layout() const noexcept { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool Transparent() const noexcept { return FTransparent; }
    void SetTransparent(bool Value);

    // Draws the label on the form's client canvas; with Fit, in its box,
    // font and text (LabelFit.h).
    void Paint(TCanvas& Canvas, const TLabelFit* Fit = nullptr);
    // Re-measures a self-sizing label (after a change of the backend's
    // metrics, or when the layout has been loaded).
    void AdjustBounds();

private:
    void Invalidate();
    TLabelParent& FParent;
    std::string FCaption;
    TFont FFont;
    TRect FBounds;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    bool FAutoSize = true;
    TTextLayout FLayout = TTextLayout::tlTop;
    bool FTransparent = false;
};

}  // namespace kivrel
