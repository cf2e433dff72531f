// The eyes of the Wine scenarios of the test machine (tests/vm/wine_guest.py)
// inside Wine: one command a line on stdin, one JSON line on stdout for each,
// and a line for every key event that reaches the desktop (a low-level
// keyboard hook), printed as it happens.
//
//   labels      Kivrel's main window read as a screen reader reads it:
//               {"captions":[...],"selected":"..."|null}
//   text        notepad's edit control: {"text":"..."}
//   front NAME  gives the foreground to notepad or kivrel: {"ok":true|false}
//   foreground  the foreground window's class and that of the window with
//               the keyboard focus in its thread: {"class":"...","focus":"..."}
//   held        virtual keys down in the system's key state: {"held":[...]}
//   (events)    {"key":VK,"down":true|false}
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/Win32Windows.h"
#include "platform/win32/Win32Text.h"
#include "tests/win32/Win32Testing.h"

#include <windows.h>
#include <objbase.h>
#include <oleacc.h>

namespace {

std::mutex GOut;

void Line(const std::string& Json) {
    const std::lock_guard<std::mutex> Lock(GOut);
    std::fwrite(Json.data(), 1, Json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Quoted(const std::string& Utf8) {
    std::string Out = "\"";
    for (const char C : Utf8) {
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += C;
        } else if (static_cast<unsigned char>(C) < 0x20) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\u%04x", static_cast<unsigned char>(C));
            Out += Escape;
        } else {
            Out += C;
        }
    }
    return Out + "\"";
}

std::string FromSjis(const std::string& Bytes) {
    return kivrel::testing::Utf8(kivrel::AnsiToWide(Bytes));
}

HWND Kivrel() { return ::FindWindowW(kivrel::FormWindowClass, L"Kivrel"); }
HWND Notepad() { return ::FindWindowW(L"Notepad", nullptr); }

std::string Labels() {
    HWND Main = Kivrel();
    const auto Read = Main != nullptr ? kivrel::testing::ReadLabels(Main) : std::nullopt;
    if (!Read) return "{\"captions\":null,\"selected\":null}";
    std::string Captions, Selected = "null";
    for (const kivrel::testing::TReadLabel& L : *Read) {
        Captions += (Captions.empty() ? "" : ",") + Quoted(FromSjis(L.Caption));
        if ((L.State & STATE_SYSTEM_SELECTED) != 0) Selected = Quoted(FromSjis(L.Caption));
    }
    return "{\"captions\":[" + Captions + "],\"selected\":" + Selected + "}";
}

std::string Text() {
    HWND Edit = Notepad() != nullptr ? ::FindWindowExW(Notepad(), nullptr, L"Edit", nullptr) : nullptr;
    if (Edit == nullptr) return "{\"text\":null}";
    const LRESULT Length = ::SendMessageW(Edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring Buffer(static_cast<size_t>(Length) + 1, L'\0');
    ::SendMessageW(Edit, WM_GETTEXT, Buffer.size(), reinterpret_cast<LPARAM>(Buffer.data()));
    Buffer.resize(static_cast<size_t>(Length));
    return "{\"text\":" + Quoted(kivrel::testing::Utf8(Buffer)) + "}";
}

std::string Front(const std::string& Name) {
    HWND W = Name == "notepad" ? Notepad() : Kivrel();
    const bool Ok = W != nullptr && ::SetForegroundWindow(W);
    return std::string("{\"ok\":") + (Ok ? "true" : "false") + "}";
}

std::string Foreground() {
    wchar_t Class[128] = {}, Focus[128] = {};
    if (HWND W = ::GetForegroundWindow()) {
        ::GetClassNameW(W, Class, 128);
        GUITHREADINFO Info{};
        Info.cbSize = sizeof Info;
        if (::GetGUIThreadInfo(::GetWindowThreadProcessId(W, nullptr), &Info) && Info.hwndFocus)
            ::GetClassNameW(Info.hwndFocus, Focus, 128);
    }
    return "{\"class\":" + Quoted(kivrel::testing::Utf8(Class)) +
           ",\"focus\":" + Quoted(kivrel::testing::Utf8(Focus)) + "}";
}

std::string Held() {
    std::string Keys;
    for (int Vk = 1; Vk < 256; ++Vk)
        if ((::GetAsyncKeyState(Vk) & 0x8000) != 0) Keys += (Keys.empty() ? "" : ",") + std::to_string(Vk);
    return "{\"held\":[" + Keys + "]}";
}

LRESULT CALLBACK KeyHook(int Code, WPARAM WParam, LPARAM LParam) {
    if (Code == HC_ACTION) {
        const auto* Key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(LParam);
        const bool Down = WParam == WM_KEYDOWN || WParam == WM_SYSKEYDOWN;
        Line("{\"key\":" + std::to_string(Key->vkCode) + ",\"down\":" + (Down ? "true" : "false") + "}");
    }
    return ::CallNextHookEx(nullptr, Code, WParam, LParam);
}

}  // namespace

int main() {
    const DWORD Main = ::GetCurrentThreadId();
    HHOOK Hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, KeyHook, ::GetModuleHandleW(nullptr), 0);
    std::thread Commands([Main] {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::string Command;
        Line("{\"ready\":true}");
        while (std::getline(std::cin, Command)) {
            if (!Command.empty() && Command.back() == '\r') Command.pop_back();
            if (Command == "labels")
                Line(Labels());
            else if (Command == "text")
                Line(Text());
            else if (Command.rfind("front ", 0) == 0)
                Line(Front(Command.substr(6)));
            else if (Command == "foreground")
                Line(Foreground());
            else if (Command == "held")
                Line(Held());
            else
                Line("{\"error\":" + Quoted(Command) + "}");
        }
        ::CoUninitialize();
        ::PostThreadMessageW(Main, WM_QUIT, 0, 0);
    });
    MSG Msg;
    while (::GetMessageW(&Msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&Msg);
        ::DispatchMessageW(&Msg);
    }
    Commands.join();
    if (Hook != nullptr) ::UnhookWindowsHookEx(Hook);
    return 0;
}
