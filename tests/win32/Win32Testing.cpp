#include "Win32Testing.h"

#include <fstream>
#include <iterator>

#include <windows.h>

namespace kivrel::testing {

bool WaitFor(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        MSG Msg;
        while (::PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&Msg);
            ::DispatchMessageW(&Msg);
        }
        if (Done()) return true;
        if (std::chrono::steady_clock::now() >= Deadline) return false;
        // Sleeps until a message arrives or a short slice passes.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

std::wstring WindowsPath(const std::string& Path) {
    std::wstring W(Path.begin(), Path.end());
    for (auto& C : W)
        if (C == L'/') C = L'\\';
    return !Path.empty() && Path[0] == '/' ? L"Z:" + W : W;
}

std::string ReadBytes(const std::wstring& Path) {
    std::ifstream In(Path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

std::string Sjis(const char8_t* Utf8) {
    const auto* Bytes = reinterpret_cast<const char*>(Utf8);
    const int Wide = ::MultiByteToWideChar(CP_UTF8, 0, Bytes, -1, nullptr, 0);
    std::wstring W(static_cast<size_t>(Wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Bytes, -1, W.data(), Wide);
    const int Size = ::WideCharToMultiByte(932, 0, W.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string S(static_cast<size_t>(Size), '\0');
    ::WideCharToMultiByte(932, 0, W.c_str(), -1, S.data(), Size, nullptr, nullptr);
    S.resize(S.size() - 1);  // the terminating NUL
    return S;
}

}  // namespace kivrel::testing
