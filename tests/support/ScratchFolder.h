// A test fixture with a folder of its own under the system's temporary
// folder, made before each test and removed with its content after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kivrel::test {

class TScratchFolder : public ::testing::Test {
protected:
    // Prefix names the folder (with the process id, so runs at once differ).
    explicit TScratchFolder(const std::string& Prefix)
        : Dir(std::filesystem::temp_directory_path() / (Prefix + "-" + std::to_string(::getpid()))) {}
    void SetUp() override { std::filesystem::create_directories(Dir); }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // The path of Name in the folder.
    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
    // Writes Bytes as the file Name in the folder; returns its path.
    std::string Write(const std::string& Name, const std::string& Bytes) const {
        std::ofstream(Path(Name), std::ios::binary) << Bytes;
        return Path(Name);
    }

    const std::filesystem::path Dir;
};

}  // namespace kivrel::test
