// Owners of Win32 handles: each gives its handle back to the system when
// it goes, so no way out of a function leaves one behind. The unique_ptr
// ones can change hands; the DC and selection scopes stay where they are.
//
// Includes <windows.h>.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kivrel {

// A kernel object (a file, a process, an event): closed with CloseHandle.
struct THandleCloser {
    void operator()(HANDLE Handle) const noexcept { ::CloseHandle(Handle); }
};
using TUniqueHandle = std::unique_ptr<void, THandleCloser>;
// Handle owned; INVALID_HANDLE_VALUE, the failure of CreateFileW, becomes
// none, as null is.
inline TUniqueHandle OwnHandle(HANDLE Handle) noexcept {
    return TUniqueHandle(Handle == INVALID_HANDLE_VALUE ? nullptr : Handle);
}

// A GDI object made by the program (a font, a brush, a bitmap): deleted
// with DeleteObject. It must not be selected into a DC by then.
struct TGdiObjectDeleter {
    void operator()(HGDIOBJ Object) const noexcept { ::DeleteObject(Object); }
};
template <typename THandleType>
using TUniqueGdiObject = std::unique_ptr<std::remove_pointer_t<THandleType>, TGdiObjectDeleter>;
using TUniqueFont = TUniqueGdiObject<HFONT>;
using TUniqueBrush = TUniqueGdiObject<HBRUSH>;
using TUniqueBitmap = TUniqueGdiObject<HBITMAP>;

// A menu not yet given to a window (or to a parent menu, as a pop-up):
// destroyed with DestroyMenu unless released to its new owner.
struct TMenuDestroyer {
    void operator()(HMENU Menu) const noexcept { ::DestroyMenu(Menu); }
};
using TUniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, TMenuDestroyer>;

// A memory DC of CreateCompatibleDC, deleted with DeleteDC.
struct TDCDeleter {
    void operator()(HDC DC) const noexcept { ::DeleteDC(DC); }
};
using TUniqueMemoryDC = std::unique_ptr<std::remove_pointer_t<HDC>, TDCDeleter>;

// The DC of a window (null: the screen) from GetDC, released with
// ReleaseDC.
class TWindowDC {
public:
    explicit TWindowDC(HWND Window = nullptr) noexcept
        : FWindow(Window), FDC(::GetDC(Window)) {}
    ~TWindowDC() {
        if (FDC != nullptr) ::ReleaseDC(FWindow, FDC);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const noexcept { return FDC; }

private:
    HWND FWindow;
    HDC FDC;
};

// A window's paint, BeginPaint to EndPaint. Get() is null when the system
// gave no DC; the paint ends all the same.
class TPaintDC {
public:
    explicit TPaintDC(HWND Window) noexcept : FWindow(Window), FDC(::BeginPaint(Window, &FPaint)) {}
    ~TPaintDC() { ::EndPaint(FWindow, &FPaint); }
    TPaintDC(const TPaintDC&) = delete;
    TPaintDC& operator=(const TPaintDC&) = delete;
    HDC Get() const noexcept { return FDC; }
    const PAINTSTRUCT& Paint() const noexcept { return FPaint; }

private:
    HWND FWindow;
    PAINTSTRUCT FPaint{};
    HDC FDC;
};

// An object selected into a DC for a scope: the one it replaced is
// selected again at the end, so the object can be deleted afterwards.
class TSelection {
public:
    TSelection(HDC DC, HGDIOBJ Object) noexcept : FDC(DC), FOld(::SelectObject(DC, Object)) {}
    ~TSelection() {
        if (FOld != nullptr && FOld != HGDI_ERROR) ::SelectObject(FDC, FOld);
    }
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

}  // namespace kivrel
