// The reading of whole files, the part of a backend TStringList::LoadFromFile
// (and so the key table's loading) goes through.
#pragma once

#include <string>
#include <string_view>

namespace kivrel {

class TFileReader {
public:
    virtual ~TFileReader() = default;

    // The whole content of the file at Path, read as bytes, no conversion.
    // The file is opened for reading while denying others write access (a
    // file open for writing elsewhere cannot be opened). Path is as the
    // program spells it, relative to the working directory, with "\" as the
    // separator (".\data\KeyTable2.ini"); a backend on a system with
    // another separator translates. Throws EFOpenError(Path), with Path as
    // given, when the file cannot be opened.
    virtual std::string ReadFileDenyWrite(std::string_view Path) = 0;

    // The absolute path that Path (as for ReadFileDenyWrite) names, in the
    // system's spelling, for messages (code page 932). Path itself unless
    // the backend can tell more; never throws a file's error.
    virtual std::string FullPath(std::string_view Path) { return std::string(Path); }
};

}  // namespace kivrel
