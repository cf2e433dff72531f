/*
 * Reads the tool's input files, puts open failures into words and makes control bytes visible in
 * output. ReadFileBytes turns a nonzero error from the platform reader into an ECheckOpenError,
 * and the errno it carries is what OpenFailure and OpenErrorLine later translate. The terminal
 * buffer filters byte by byte, so it carries state from one call to the next.
 */
#include "tools/kivrel-check/CheckIo.h"

#include "tools/kivrel-check/TableSource.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/SysUtils.h"
#include "keytable/KeyTableText.h"
#include "ui/forms/FileReader.h"

namespace kivrel::check {

std::string ReadFileBytes(const std::string& Path, TReadEnd End) {
    // A folder, a FIFO, a device or a failing read is the open error, never
    // an empty or shorter text.
    TFileBytes File = ReadRegularFile(Path, End, MaxFileBytes);
    if (File.Error != 0) throw ECheckOpenError(Path, File.Error);
    return std::move(File.Bytes);
}

std::string OpenFailure(const EFOpenError& E) {
    const auto* With = dynamic_cast<const ECheckOpenError*>(&E);
    // A plain EFOpenError makes the cast null, and 0 is switched on. The default branch can use
    // With unchecked, since only a non-null With supplies a nonzero error.
    switch (With ? With->Error() : 0) {
        case 0: return "it cannot be read";
        case ENOENT: return "the file does not exist";
        case ENOTDIR: return "a part of its path is no folder";
        case EISDIR: return "it is a folder, not a file";
        case ENODEV: return "it is no regular file (a FIFO or a device)";
        case EACCES:
        case EPERM: return "no permission to read it";
        case EFBIG: return "it is larger than " + std::to_string(MaxFileBytes >> 20) + " MB";
        case EAGAIN: return "another program holds it locked";
        default: return std::generic_category().message(With->Error());
    }
}

std::string OpenErrorLine(const EFOpenError& E) {
    std::string Shown = Cp932ToUtf8(E.Message());
    if (Shown.empty() || Shown.back() != '.') Shown += '.';
    return Shown + " (" + OpenFailure(E) + ")";
}

std::string LoadKeyTableFile(const std::string& Path) {
    return KeyTableTextFromBytes(ReadFileBytes(Path, TReadEnd::FirstNul));
}

std::string WithoutControls(std::string_view Text) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Text.size());
    for (const char C : Text) {
        const auto B = static_cast<unsigned char>(C);
        // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole; byte 0x1B becomes the
        // four characters \x1B.
        if (B < 0x20 || B == 0x7F) {
            Out += "\\x";
            Out += Digits[B >> 4];
            Out += Digits[B & 15];
        } else {
            Out += C;
        }
    }
    return Out;
}

void TTerminalText::Escape(unsigned char B) {
    static const char Digits[] = "0123456789ABCDEF";
    const char Text[4] = {'\\', 'x', Digits[B >> 4], Digits[B & 15]};
    FTarget->sputn(Text, 4);
}

// This class sets no put area, so written bytes arrive here one at a time. C2 85 comes out as
// \xC2\x85, while for C2 A9 the held C2 goes out first and A9 then takes the ordinary path.
TTerminalText::int_type TTerminalText::overflow(int_type C) {
    if (traits_type::eq_int_type(C, traits_type::eof())) return traits_type::not_eof(C);
    const auto B = static_cast<unsigned char>(traits_type::to_char_type(C));
    if (FAfterC2) {
        FAfterC2 = false;
        if (B >= 0x80 && B < 0xA0) {
            Escape(0xC2);
            Escape(B);
            return C;
        }
        FTarget->sputc('\xC2');
    }
    if (B == 0xC2) {
        FAfterC2 = true;
    } else if ((B < 0x20 && B != '\n') || B == 0x7F) {
        Escape(B);
    } else {
        FTarget->sputc(static_cast<char>(B));
    }
    return C;
}

int TTerminalText::sync() {
    // A C2 still held at a flush goes out first, or it would stay behind.
    if (FAfterC2) {
        FAfterC2 = false;
        FTarget->sputc('\xC2');
    }
    return FTarget->pubsync();
}

}  // namespace kivrel::check
