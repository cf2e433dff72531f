// Fonts as the framework's components hold them: a TFontData that tells
// its holder of every change.
#pragma once

#include <functional>
#include <string>

#include "ui/forms/FormTypes.h"

namespace kivrel {

class TFont {
public:
    TFont() = default;
    explicit TFont(TFontData Data) : FData(std::move(Data)) {}
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const TFontData& Data() const noexcept { return FData; }
    const std::string& Name() const noexcept { return FData.Name; }
    int32_t Height() const noexcept { return FData.Height; }  // character height, pixels
    uint8_t Charset() const noexcept { return FData.Charset; }
    TColor Color() const noexcept { return FData.Color; }
    TFontStyles Style() const noexcept { return FData.Style; }

    // Each setter calls OnChange when the value really changes.
    void SetName(std::string Name);
    void SetHeight(int32_t Height);
    void SetStyle(TFontStyles Style);
    void Assign(const TFontData& Data);

    std::function<void()> OnChange;

private:
    void Changed();
    TFontData FData;
};

}  // namespace kivrel
