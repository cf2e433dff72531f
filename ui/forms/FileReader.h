// The reading of whole files, the part of a backend TStringList::LoadFromFile
// (and so the key table's loading) goes through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivrel {

// Bounds what a key table file may hold: far beyond any table of menus,
// well within memory.
constexpr size_t MaxFileBytes = size_t{256} << 20;

// One piece of a file read in blocks, added to Bytes: the whole piece, or
// with ToNul only up to and with its first NUL (Ended: the text ends there,
// read no further). TooLarge, adding nothing, where Bytes would pass
// MaxBytes. Every file reader of the program reads through this.
enum class TPieceEnd { More, Ended, TooLarge };
inline TPieceEnd AppendPiece(std::string& Bytes, std::string_view Piece, bool ToNul, size_t MaxBytes) {
    const size_t Nul = ToNul ? Piece.find('\0') : std::string_view::npos;
    if (Nul != std::string_view::npos) Piece = Piece.substr(0, Nul + 1);
    if (Piece.size() > MaxBytes - Bytes.size()) return TPieceEnd::TooLarge;
    Bytes.append(Piece);
    return Nul != std::string_view::npos ? TPieceEnd::Ended : TPieceEnd::More;
}

class TFileReader {
public:
    virtual ~TFileReader() = default;

    // The content of the file at Path, read as bytes, no conversion, up to
    // and with its first NUL byte (the text ends there; the rest is not
    // read).
    // The file is opened for reading while denying others write access (a
    // file open for writing elsewhere cannot be opened). Path is as the
    // program spells it, relative to the working directory, with "\" as the
    // separator (".\data\KeyTable2.ini"); a backend on a system with
    // another separator translates. Throws EFOpenError(Path), with Path as
    // given, when the file cannot be opened, is no regular file, fails to
    // read, or holds more than MaxFileBytes before its first NUL.
    virtual std::string ReadFileDenyWrite(std::string_view Path) = 0;

    // The absolute path that Path (as for ReadFileDenyWrite) names, in the
    // system's spelling, for messages (code page 932). Path itself unless
    // the backend can tell more; never throws a file's error.
    virtual std::string FullPath(std::string_view Path) { return std::string(Path); }
};

}  // namespace kivrel
