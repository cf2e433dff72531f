// Reading a whole regular file on POSIX systems, bounded, and never waiting
// on what is no regular file (a FIFO without a writer, a device).
#pragma once

#include <cstddef>
#include <string>

namespace kivrel {

struct TFileBytes {
    std::string Bytes;
    int Error = 0;  // errno when the file cannot be read, 0 when read
};

// Where a reading stops: at the file's end, or after its first NUL byte
// (a key table's text ends there, so the rest is never read).
enum class TReadEnd { FileEnd, FirstNul };

// The bytes of the file at Path (a UTF-8 path), up to End. The file is
// opened without blocking and checked with fstat: a folder is EISDIR,
// anything else that is no regular file ENODEV. With ReadLock, a write lock
// another program holds refuses the file (EAGAIN or EACCES). More than
// MaxBytes to read is EFBIG; a failing read its errno, never a shorter text.
TFileBytes ReadRegularFile(const std::string& Path, TReadEnd End, size_t MaxBytes, bool ReadLock = false);

}  // namespace kivrel
