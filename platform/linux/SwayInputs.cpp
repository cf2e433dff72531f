/*
 * Connects to sway's socket, sends a subscription to input events and a request for the input
 * list, and keeps the latest layout index reported for one keyboard. Open runs this exchange with
 * short waits; afterwards TakeChanges drains the socket without waiting and hands the bytes to
 * TakeMessages, which cuts whole messages out of FBuffer. Answers and later events go through that
 * one path.
 */
#include "platform/linux/SwayInputs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kivrel {

namespace {

// sway's IPC: "i3-ipc", the payload's length and the message type, both
// 32-bit in the host's order, then the payload.
constexpr char Magic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 bytes of magic plus two 4-byte numbers: 14.
constexpr size_t HeaderSize = sizeof Magic + 8;
constexpr uint32_t Subscribe = 2, GetInputs = 100;
constexpr uint32_t InputEvent = 0x80000015u;

}  // namespace

std::unique_ptr<TSwayInputs> TSwayInputs::Open(const std::string& Identifier) {
    const char* Path = std::getenv("SWAYSOCK");
    if (Path == nullptr || *Path == '\0') return nullptr;
    TUniqueFd Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // Strictly shorter than sun_path, so that strcpy has room for the closing null.
    if (!Fd || std::strlen(Path) >= sizeof Address.sun_path) return nullptr;
    std::strcpy(Address.sun_path, Path);
    if (connect(Fd.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
        return nullptr;
    std::unique_ptr<TSwayInputs> S(new TSwayInputs(std::move(Fd), Identifier));
    // Subscribed first, so that no change falls between the two answers.
    if (!S->Send(Subscribe, R"(["input"])") || !S->Send(GetInputs, "")) return nullptr;
    // Both answers, a second at most: sway answers at once.
    for (int Waits = 0; Waits < 20 && S->FAnswers < 2; ++Waits) {
        pollfd P{S->FFd.Get(), POLLIN, 0};
        if (poll(&P, 1, 50) < 0) break;
        S->TakeChanges();
        if (S->FGone) return nullptr;
    }
    fcntl(S->FFd.Get(), F_SETFL, fcntl(S->FFd.Get(), F_GETFL) | O_NONBLOCK);
    return S;
}

bool TSwayInputs::Send(uint32_t Type, const std::string& Payload) {
    std::string Message(Magic, sizeof Magic);
    const uint32_t Size = static_cast<uint32_t>(Payload.size());
    Message.append(reinterpret_cast<const char*>(&Size), 4);
    Message.append(reinterpret_cast<const char*>(&Type), 4);
    Message += Payload;
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE; a partly sent
    // message counts as failed too.
    return send(FFd.Get(), Message.data(), Message.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(Message.size());
}

bool TSwayInputs::TakeChanges() {
    if (FGone) return false;
    char Chunk[4096];
    for (;;) {
        const ssize_t N = recv(FFd.Get(), Chunk, sizeof Chunk, MSG_DONTWAIT);
        if (N > 0) {
            FBuffer.append(Chunk, static_cast<size_t>(N));
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        if (N == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) FGone = true;  // sway is gone
        break;
    }
    // Even when sway is gone: whole messages received before the close still count, and only later
    // calls return false at the top.
    return TakeMessages();
}

bool TSwayInputs::TakeMessages() {
    // Only the net result counts: a batch that takes the group from 0 to 1 and back to 0 reports
    // no change.
    const int32_t Before = FGroup;
    while (FBuffer.size() >= HeaderSize) {
        uint32_t Size = 0, Type = 0;
        std::memcpy(&Size, FBuffer.data() + sizeof Magic, 4);
        std::memcpy(&Type, FBuffer.data() + sizeof Magic + 4, 4);
        // A message may arrive in pieces: with a Size of 20 it needs 34 bytes, so 30 would stay in
        // FBuffer for the next call.
        if (FBuffer.size() < HeaderSize + Size) break;
        // The last argument turns exceptions off: malformed text gives a discarded value, neither
        // array nor object, which leaves the group alone.
        const auto Json =
            nlohmann::json::parse(FBuffer.begin() + HeaderSize,
                                  FBuffer.begin() + static_cast<long>(HeaderSize + Size), nullptr,
                                  false);
        FBuffer.erase(0, HeaderSize + Size);
        if (Type == Subscribe || Type == GetInputs) ++FAnswers;
        // A list of the inputs (the answer to GetInputs) or one input's change.
        const auto TakeInput = [&](const nlohmann::json& Input) {
            if (!Input.is_object() || Input.value("identifier", "") != FIdentifier) return;
            const auto Index = Input.find("xkb_active_layout_index");
            if (Index != Input.end() && Index->is_number_integer())
                FGroup = Index->get<int32_t>();
        };
        if (Type == GetInputs && Json.is_array())
            for (const auto& Input : Json) TakeInput(Input);
        else if (Type == InputEvent && Json.is_object() && Json.contains("input"))
            TakeInput(Json["input"]);
    }
    return FGroup != Before;
}

}  // namespace kivrel
