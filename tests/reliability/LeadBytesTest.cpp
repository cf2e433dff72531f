// Which bytes open a double-byte character: the program's and the
// reference's answer against iconv's code page 932, byte by byte. A lead
// byte alone is an incomplete character to iconv; any other byte is a
// character or no character, complete either way.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>

#include "keyboard/SysUtils.h"
#include "tests/reliability/reference/RefSysUtils.h"

namespace {

bool IconvWaitsForASecondByte(unsigned char B) {
    const iconv_t Cd = iconv_open("UTF-8", "CP932");
    if (Cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP932");
    char In[1] = {static_cast<char>(B)}, Out[16];
    char* InP = In;
    char* OutP = Out;
    size_t InLeft = 1, OutLeft = sizeof Out;
    const size_t R = iconv(Cd, &InP, &InLeft, &OutP, &OutLeft);
    const bool Incomplete = R == static_cast<size_t>(-1) && errno == EINVAL;
    iconv_close(Cd);
    return Incomplete;
}

TEST(LeadBytes, EveryByteAsIconvsCodePage932ReadsIt) {
    int Leads = 0;
    for (int B = 0; B < 256; ++B) {
        const bool Lead = IconvWaitsForASecondByte(static_cast<unsigned char>(B));
        Leads += Lead;
        EXPECT_EQ(kivrel::IsLeadByte(static_cast<unsigned char>(B)), Lead) << "byte 0x" << std::hex << B;
        EXPECT_EQ(kivrel::reference::IsLead(static_cast<unsigned char>(B)), Lead)
            << "the reference, byte 0x" << std::hex << B;
        // A lead byte takes the next byte along, unless it is the last.
        const std::string Two{static_cast<char>(B), 'A'};
        EXPECT_EQ(kivrel::CharWidth(Two, 0), Lead ? 2u : 1u) << "byte 0x" << std::hex << B;
        EXPECT_EQ(kivrel::CharWidth(Two.substr(0, 1), 0), 1u);
    }
    EXPECT_EQ(Leads, 60) << "0x81..0x9F and 0xE0..0xFC";
}

}  // namespace
