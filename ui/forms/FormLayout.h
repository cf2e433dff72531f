// A form's layout as data: what the designer would store for it. TForm's
// LoadLayout builds the components from it, scales it to the screen and
// binds the events to the handlers the layout names as methods.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/forms/FormTypes.h"
#include "ui/forms/TextLayout.h"

namespace kivrel {

class TComponent;
class TForm;

// An event handler as a layout stores it: a method of a form class, named
// by member pointer (Handler<&TFormMain::FormCreate>), so that a handler
// that does not exist, or has another signature, does not compile. Empty
// (the default) for none. LoadLayout binds it to the form being built and
// refuses a form that is not of the method's class.
struct TFormHandler {
    bool (*Fits)(const TForm& Form) = nullptr;
    void (*Call)(TForm& Form, TComponent* Sender) = nullptr;
    explicit operator bool() const noexcept { return Call != nullptr; }
};

namespace detail {
template <class M>
struct THandlerClass;
template <class C>
struct THandlerClass<void (C::*)(TComponent*)> {
    using Type = C;
};
}  // namespace detail

// The handler Method, a void Method(TComponent* Sender) of a form class.
template <auto Method>
inline constexpr TFormHandler Handler{
    [](const TForm& Form) {
        using C = typename detail::THandlerClass<decltype(Method)>::Type;
        return dynamic_cast<const C*>(&Form) != nullptr;
    },
    [](TForm& Form, TComponent* Sender) {
        using C = typename detail::THandlerClass<decltype(Method)>::Type;
        (static_cast<C&>(Form).*Method)(Sender);
    }};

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
    TFormHandler OnClick;
    std::vector<TMenuItemLayout> Items;
    bool AutoCheck = false;  // a checkable item: a pick turns its mark over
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
    // Self-sizing labels that would cover another label's box or leave the
    // client area are drawn in a room of their own (LabelFit.h).
    bool FitLabels = false;
    TFormHandler OnCreate;
    TFormHandler OnDestroy;
};

}  // namespace kivrel
