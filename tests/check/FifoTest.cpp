// A FIFO as a file to read, where the system has them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/PosixFiles.h"
#include "tests/support/ScratchFolder.h"

using namespace kivrel;

namespace {

class CheckFifo : public test::TScratchFolder {
protected:
    CheckFifo() : TScratchFolder("kivrel-check-fifo") {}
};

TEST_F(CheckFifo, AFifoWithoutAWriterIsRefusedAtOnce) {
    // Its open would wait for a writer.
    const std::string Fifo = Path("fifo");
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadRegularFile(Fifo, TReadEnd::FileEnd, 100).Error, ENODEV);
}

}  // namespace
