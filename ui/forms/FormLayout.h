// A form's layout as data: what the designer would store for it. TForm's
// LoadLayout builds the components from it, scales it to the screen and
// binds the events by handler name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FormTypes.h"
#include "TextLayout.h"

namespace kivrel {

// Where a form appears when first shown.
enum class TPosition {
    poDesigned,        // at Left, Top of the layout
    poDefaultPosOnly,  // where the system places a new window; designed size
    poScreenCenter,    // centred on the screen the first time it is shown
};

enum class TTextLayout { tlTop, tlCenter, tlBottom };

// "ＭＳ Ｐゴシック", the Japanese user-interface face the layouts name.
inline constexpr const char* UiFontName =
    "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

struct TFontLayout {
    std::string Name;
    int32_t Height = 12;  // character height in pixels at the layout's resolution
    uint8_t Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    TFontStyles Style;
};

struct TLabelLayout {
    std::string Name;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    TAlignment Alignment = TAlignment::taLeftJustify;
    bool AutoSize = true;
    TTextLayout Layout = TTextLayout::tlTop;
    std::string Caption;
    TFontLayout Font;
    bool Transparent = false;  // false: the box is filled with the form's colour
};

struct TMenuItemLayout {
    std::string Name;
    std::string Caption;
    std::string OnClick;  // handler name; empty for none
    std::vector<TMenuItemLayout> Items;
};

struct TMainMenuLayout {
    std::string Name;
    std::vector<TMenuItemLayout> Items;
};

struct TFormLayout {
    std::string Name;
    std::string Caption;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;   // outer size
    int32_t Height = 0;
    TPosition Position = TPosition::poDesigned;
    TColor Color = clBtnFace;
    TFontLayout Font;
    int32_t PixelsPerInch = 96;  // the resolution the layout was designed at
    std::optional<TMainMenuLayout> Menu;
    std::vector<TLabelLayout> Labels;  // in creation (and drawing) order
    std::string OnCreate;   // handler names; empty for none
    std::string OnDestroy;
};

}  // namespace kivrel
