// The plain value types the form framework and its backends share:
// window handles, messages, rectangles, colours, fonts and show states.
//
// Every text is code page 932 (Shift-JIS) bytes; every length is pixels.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kivrel {

// A native window: HWND on Windows, whatever the backend chooses
// elsewhere. 0 is no window.
using THandle = uintptr_t;

// A window message: number, two parameters and the result. The
// parameters are as wide as a pointer, as the system's are; the joystick
// messages use their low 32 bits only.
struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int32_t Width = 0;
    int32_t Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// Left and Top inside, Right and Bottom just outside.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const noexcept { return Right - Left; }
    int32_t Height() const noexcept { return Bottom - Top; }
    bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Bounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) noexcept {
    return TRect{Left, Top, Left + Width, Top + Height};
}

// 0x00BBGGRR, or a system colour: 0x80000000 | the system colour index
// (the index of the Windows GetSysColor call). Backends resolve system
// colours to the platform's own.
using TColor = uint32_t;

constexpr TColor clWindowText = 0x80000008;  // COLOR_WINDOWTEXT
constexpr TColor clBtnFace = 0x8000000F;     // COLOR_BTNFACE

constexpr bool IsSystemColor(TColor Color) noexcept { return (Color & 0x80000000u) != 0; }
constexpr uint32_t SystemColorIndex(TColor Color) noexcept { return Color & 0xFFu; }

// Character sets as the Windows font charset byte; also macros of
// <windows.h> (base/WindowsNamesBegin.h).
#include "base/WindowsNamesBegin.h"
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
#include "base/WindowsNamesEnd.h"

enum class TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A set of font styles.
class TFontStyles {
public:
    constexpr TFontStyles() noexcept = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) noexcept {
        for (auto S : Styles) FBits |= static_cast<uint8_t>(S);
    }

    constexpr bool Contains(TFontStyle S) const noexcept {
        return (FBits & static_cast<uint8_t>(S)) != 0;
    }
    constexpr bool Empty() const noexcept { return FBits == 0; }
    constexpr uint8_t Bits() const noexcept { return FBits; }

    // Union and difference.
    friend constexpr TFontStyles operator+(TFontStyles A, TFontStyles B) noexcept {
        return FromBits(static_cast<uint8_t>(A.FBits | B.FBits));
    }
    friend constexpr TFontStyles operator-(TFontStyles A, TFontStyles B) noexcept {
        return FromBits(static_cast<uint8_t>(A.FBits & ~B.FBits));
    }
    friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
    static constexpr TFontStyles FromBits(uint8_t Bits) noexcept {
        TFontStyles S;
        S.FBits = Bits;
        return S;
    }
    uint8_t FBits = 0;
};

// A font as the backends see it.
struct TFontData {
    std::string Name;                // face name, code page 932 ("ＭＳ Ｐゴシック")
    int32_t Height = 12;             // character height in pixels (the em height,
                                     // as a negative height asks CreateFont for)
    uint8_t Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    TFontStyles Style;

    friend bool operator==(const TFontData&, const TFontData&) = default;
};

// How a top-level window is shown.
enum class TShowState {
    Normal,     // shown at its place, activated
    Maximized,  // shown maximized, activated
    Minimized,  // the application minimized, not activated
};

}  // namespace kivrel
