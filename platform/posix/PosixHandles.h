// Owners of POSIX handles: each closes its handle when it goes, so no way
// out of a function leaves one open. Move-only.
#pragma once

#include <iconv.h>
#include <unistd.h>

#include <utility>

namespace kivrel {

// A file descriptor; -1 holds none.
class TUniqueFd {
public:
    TUniqueFd() noexcept = default;
    explicit TUniqueFd(int Fd) noexcept : FFd(Fd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& Other) noexcept : FFd(Other.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& Other) noexcept {
        if (this != &Other) Reset(Other.Release());
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;

    int Get() const noexcept { return FFd; }
    bool Valid() const noexcept { return FFd >= 0; }
    explicit operator bool() const noexcept { return Valid(); }
    // Closes the descriptor held and takes Fd.
    void Reset(int Fd = -1) noexcept {
        if (FFd >= 0) ::close(FFd);
        FFd = Fd;
    }
    // Gives the descriptor up without closing it.
    int Release() noexcept { return std::exchange(FFd, -1); }

private:
    int FFd = -1;
};

// A conversion descriptor of iconv_open; (iconv_t)-1 holds none.
class TUniqueIconv {
public:
    // Opens the conversion From -> To; Valid() tells whether iconv has it.
    TUniqueIconv(const char* To, const char* From) noexcept : FCd(::iconv_open(To, From)) {}
    ~TUniqueIconv() {
        if (Valid()) ::iconv_close(FCd);
    }
    TUniqueIconv(TUniqueIconv&& Other) noexcept : FCd(std::exchange(Other.FCd, None())) {}
    TUniqueIconv& operator=(TUniqueIconv&&) = delete;
    TUniqueIconv(const TUniqueIconv&) = delete;
    TUniqueIconv& operator=(const TUniqueIconv&) = delete;

    iconv_t Get() const noexcept { return FCd; }
    bool Valid() const noexcept { return FCd != None(); }

private:
    static iconv_t None() noexcept { return reinterpret_cast<iconv_t>(-1); }
    iconv_t FCd;
};

}  // namespace kivrel
