// File reading and text conversion for kivrel-check.
#pragma once

#include <cstddef>
#include <string>
#include <streambuf>
#include <string_view>

#include "base/SysUtils.h"
#include "keytable/KeyTableProblem.h"
#include "platform/posix/Cp932Iconv.h"
#include "platform/posix/PosixFiles.h"

namespace kivrel::check {

// The file, whole or up to its first NUL; EFOpenError naming Path when it
// cannot be opened or read, is no regular file, or holds more than
// MaxFileBytes (ui/forms/FileReader.h).
std::string ReadFileBytes(const std::string& Path, TReadEnd End = TReadEnd::FileEnd);

// The open error ReadFileBytes throws, with why in errno terms.
class ECheckOpenError : public EFOpenError {
public:
    ECheckOpenError(const std::string& Path, int Error) : EFOpenError(Path), FError(Error) {}
    int Error() const noexcept { return FError; }

private:
    int FError;
};

// Why a file could not be opened or read, in words: "the file does not
// exist", "it is a folder", … (the program's message does not say).
std::string OpenFailure(const EFOpenError& E);

// The program's open error as its window shows it, the reason after it:
// "ファイル t.ini は開けません. (the file does not exist)", UTF-8.
std::string OpenErrorLine(const EFOpenError& E);

// The file as the main window reads a key table: read up to its first NUL
// and no further, lines joined with CR LF. EFOpenError as above; empty for
// an empty text (the caller decides).
std::string LoadKeyTableFile(const std::string& Path);

// Writes Bytes to Path atomically: into a new file in the same folder,
// flushed to disk, then renamed over Path, which keeps the old file's mode
// (a symbolic link Path: over the file it points at).
// On any failure (a full disk, a quota, a file size limit, a folder in the
// way) Path stays as it was and no new file is left; false then, with the
// errno of the step that failed in Failure when given.
bool WriteFileAtomically(const std::string& Path, std::string_view Bytes, int* Failure = nullptr);

// The message for a write of Path that failed with errno Error: why, in
// words that name the folder ("PATH: cannot write: the folder DIR does not
// exist …; nothing was written").
std::string WriteFailure(const std::string& Path, int Error);

// What kivrel-check prints, made safe for a terminal: a stream buffer that
// passes text on to Target with every control character but the line feed
// (C0, DEL, and C1 as UTF-8 writes it) written as \xNN, so that bytes of a
// file quoted in a message never act on the terminal.
class TTerminalText : public std::streambuf {
public:
    explicit TTerminalText(std::streambuf* Target) : FTarget(Target) {}
    std::streambuf* Target() const { return FTarget; }

protected:
    int_type overflow(int_type C) override;
    int sync() override;

private:
    void Escape(unsigned char B);
    std::streambuf* FTarget;
    bool FAfterC2 = false;  // a 0xC2 held back: it may begin a C1 control
};

// The conversions between code page 932 and UTF-8.
using kivrel::Cp932ToUtf8;
using kivrel::Utf8ToCp932;

// The place of a byte in a key table text, as the program's error box
// gives it.
using kivrel::PlaceOf;
using kivrel::TTextPlace;

}  // namespace kivrel::check
