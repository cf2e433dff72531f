// What the Win32 tests share: the display check and waiting with a
// deadline while this thread's messages keep flowing.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace kivrel::testing {

// Wine passes the X display on in the environment; without one, tests
// that need windows or input skip.
inline bool HaveDisplay() {
    const char* Display = std::getenv("DISPLAY");
    return Display != nullptr && *Display != '\0';
}

// Pumps this thread's messages until Done() holds or Timeout passes;
// true when Done() held.
bool WaitFor(const std::function<bool()>& Done,
             std::chrono::milliseconds Timeout = std::chrono::seconds(10));

// A Unix path as Wine's drive Z: sees it; a Windows path as it is.
std::wstring WindowsPath(const std::string& Path);
// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::wstring& Path);

// Code page 932 bytes of a UTF-8 literal, for texts written readably here.
std::string Sjis(const char8_t* Utf8);

}  // namespace kivrel::testing

#define KIVREL_REQUIRE_DISPLAY() \
    if (!::kivrel::testing::HaveDisplay()) GTEST_SKIP() << "no DISPLAY"
