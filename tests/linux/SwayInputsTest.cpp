// The group of Kivrel's keyboard from sway's IPC, against a socket that
// answers as sway does: the inputs at start, then an input's change.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/linux/SwayInputs.h"

namespace kivrel {
namespace {

std::string Message(uint32_t Type, const std::string& Payload) {
    std::string M = "i3-ipc";
    const uint32_t Size = static_cast<uint32_t>(Payload.size());
    M.append(reinterpret_cast<const char*>(&Size), 4);
    M.append(reinterpret_cast<const char*>(&Type), 4);
    return M + Payload;
}

TEST(SwayInputs, TheGroupOfKivrelsKeyboardAtStartAndAfterAChange) {
    const std::string Path =
        (std::filesystem::path(testing::TempDir()) / ("sway-" + std::to_string(getpid()))).string();
    unlink(Path.c_str());
    const int Listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
    ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ASSERT_EQ(listen(Listener, 1), 0);
    const std::string Ours = "4617:19286:Kivrel_virtual_keyboard";
    int Client = -1;
    std::thread Sway([&] {
        Client = accept(Listener, nullptr, nullptr);
        // The subscription's answer, then the inputs: another keyboard on
        // group 2, ours on 1. Sent in one piece, as a stream may bring it.
        const std::string Inputs =
            R"([{"identifier":"1:1:AT_keyboard","type":"keyboard","xkb_active_layout_index":2},)"
            R"({"identifier":")" + Ours + R"(","type":"keyboard","xkb_active_layout_index":1}])";
        const std::string Answers = Message(2, R"({"success":true})") + Message(100, Inputs);
        [[maybe_unused]] ssize_t N = write(Client, Answers.data(), Answers.size());
    });
    setenv("SWAYSOCK", Path.c_str(), 1);
    auto S = TSwayInputs::Open(Ours);
    Sway.join();
    unsetenv("SWAYSOCK");
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Group(), 1);
    EXPECT_FALSE(S->TakeChanges());

    // Another keyboard's change is not ours; ours comes in two pieces.
    const std::string Other = Message(
        0x80000015u, R"({"change":"xkb_layout","input":{"identifier":"1:1:AT_keyboard",)"
                     R"("xkb_active_layout_index":0}})");
    const std::string Change = Message(
        0x80000015u, R"({"change":"xkb_layout","input":{"identifier":")" + Ours +
                         R"(","xkb_active_layout_index":0}})");
    const std::string Both = Other + Change;
    [[maybe_unused]] ssize_t N = write(Client, Both.data(), Both.size() - 5);
    pollfd P{S->ConnectionFd(), POLLIN, 0};
    ASSERT_EQ(poll(&P, 1, 5000), 1);
    EXPECT_FALSE(S->TakeChanges()) << "half a message";
    EXPECT_EQ(S->Group(), 1);
    N = write(Client, Both.data() + Both.size() - 5, 5);
    ASSERT_EQ(poll(&P, 1, 5000), 1);
    EXPECT_TRUE(S->TakeChanges());
    EXPECT_EQ(S->Group(), 0);

    // sway gone: the group of before stays, nothing more to watch.
    close(Client);
    ASSERT_EQ(poll(&P, 1, 5000), 1);
    EXPECT_FALSE(S->TakeChanges());
    EXPECT_EQ(S->Group(), 0);
    EXPECT_EQ(S->ConnectionFd(), -1);
    close(Listener);
    unlink(Path.c_str());
}

TEST(SwayInputs, NothingWithoutSway) {
    unsetenv("SWAYSOCK");
    EXPECT_EQ(TSwayInputs::Open("4617:19286:Kivrel_virtual_keyboard"), nullptr);
    setenv("SWAYSOCK", "/nonexistent/sway.sock", 1);
    EXPECT_EQ(TSwayInputs::Open("4617:19286:Kivrel_virtual_keyboard"), nullptr);
    unsetenv("SWAYSOCK");
}

}  // namespace
}  // namespace kivrel
