// Reading whole files on Linux: the program's "\" paths in code page 932
// become "/" paths in UTF-8.
#pragma once

#include "ui/forms/FileReader.h"

namespace kivrel {

class TPosixFileReader : public TFileReader {
public:
    // Others cannot be kept from writing on this system; a file another
    // program holds a write lock on is refused, as a share denial would.
    // Anything but a regular file cannot be opened: it is opened without
    // blocking, so a FIFO without a writer never holds up the start.
    std::string ReadFileDenyWrite(std::string_view Path) override;
    // The working directory and Path with "/" (a leading ".\" left out).
    std::string FullPath(std::string_view Path) override;
};

}  // namespace kivrel
