/*
 * Changes a font's values: a setter returns early when the new value equals the stored one and
 * otherwise stores it first, so that OnChange already reads the new value.
 */
#include "ui/forms/Graphics.h"

namespace kivrel {

void TFont::Changed() {
    if (OnChange) OnChange();
}

void TFont::SetName(std::string Name) {
    if (Name == FData.Name) return;
    FData.Name = std::move(Name);
    Changed();
}

void TFont::SetHeight(int32_t Height) {
    if (Height == FData.Height) return;
    FData.Height = Height;
    Changed();
}

void TFont::SetStyle(TFontStyles Style) {
    if (Style == FData.Style) return;
    FData.Style = Style;
    Changed();
}

void TFont::Assign(const TFontData& Data) {
    if (Data == FData) return;
    FData = Data;
    Changed();
}

}  // namespace kivrel
