/*
 * Builds synthetic key tables and YAML sources as single strings in memory, the same bytes for the
 * same arguments, so a test can work out beforehand what it must find in them. The table makers
 * share Tagged and SlotName; ScaledForAsan gives callers the size to ask for.
 */
#include "tests/reliability/LargeTables.h"

#include <cstdio>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define KIVREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in an #if of its own: a preprocessor without __has_feature could not parse the call on
// the same line as the defined check.
#define KIVREL_ASAN 1
#endif
#endif
#if defined(KIVREL_UNDER_ASAN) && !defined(KIVREL_ASAN)
#define KIVREL_ASAN 1
#endif

namespace kivrel::test {

namespace {

// Constants, not strings: other files' globals are made with these
// functions, maybe before this file's globals would be.
constexpr std::string_view Menu = "\x93\xfc\x97\xcd";             // 入力
constexpr std::string_view Caption = "\x8e\xaf\x95\xca\x8e\x71";  // 識別子

// The text of root Number of Roots, as LargeTable describes; Depth + 1 nodes.
std::string RootText(size_t Number, size_t Roots, int Depth, const std::string& LineEnd) {
    // Built from the deepest menu outwards: each pass puts the menu finished before it under slot
    // 7 of a new one. In the first pass Inner is empty, so the deepest menu has no slot 7.
    std::string Inner;
    for (int D = Depth; D >= 0; --D) {
        std::string Slots;
        for (int N = 0; N < 6; ++N)
            Slots += Tagged(SlotName(N), Tagged(std::string(Caption), "\x82\xa9" + std::to_string(N)) +
                                             Tagged("send_key", Tagged("key_1", "065S") +
                                                                    Tagged("key_2", "a") +
                                                                    Tagged("key_3", "013"))) +
                     LineEnd;
        Slots += Tagged(SlotName(6), Tagged("link", "root" + std::to_string((Number + 1) % Roots))) + LineEnd;
        if (!Inner.empty()) Slots += Tagged(SlotName(7), Inner) + LineEnd;
        Inner = Tagged(std::string(Menu), LineEnd + Slots);
    }
    return Tagged("root" + std::to_string(Number), Inner) + LineEnd;
}

}  // namespace

std::string Tagged(const std::string& Name, const std::string& Content) {
    return "<" + Name + ">" + Content + "</" + Name + ">";
}

// N must be 0 to 9, as it becomes a single digit.
std::string SlotName(int N) { return std::string(Menu) + static_cast<char>('0' + N); }

std::string DeepTable(size_t Depth, bool Spelling) {
    const std::string Types = Spelling ? Tagged(std::string(Caption), "a") + Tagged("send_key", Tagged("key_1", "a")) : "";
    const std::string Open = "<" + std::string(Menu) + "><" + SlotName(0) + ">";
    const std::string Close = "</" + SlotName(0) + "></" + std::string(Menu) + ">";
    std::string Text = "<root0>";
    Text.reserve(Depth * (Open.size() + Close.size() + Types.size()) + 64);
    // Types belongs to the slot the pass before opened, so the first pass has none: Depth 3 gives
    // two typing slots. Appending openings, then closings, keeps the time linear; nesting Tagged
    // would copy the inner text again at each level.
    for (size_t D = 0; D < Depth; ++D) Text += D ? Types + Open : Open;
    Text += Tagged(std::string(Caption), "deep");
    for (size_t D = 0; D < Depth; ++D) Text += Close;
    return Text + "</root0>";
}

std::string LargeTable(size_t Size, const std::string& LineEnd, size_t& Roots, size_t& Nodes) {
    constexpr int Depth = 8;
    const size_t Each = RootText(0, 1, Depth, LineEnd).size();
    // Root 0 is the shortest, as larger numbers only add digits, so rounding down and adding one
    // still reaches Size. Without line ends a root takes 6435 bytes: 33554432 bytes (32 MB) give
    // 5214 + 1 = 5215 roots and 46935 nodes.
    Roots = Size / Each + 1;
    Nodes = Roots * (Depth + 1);
    std::string Text;
    Text.reserve(Roots * (Each + 16));
    for (size_t R = 0; R < Roots; ++R) Text += RootText(R, Roots, Depth, LineEnd);
    return Text;
}

size_t ScaledForAsan(size_t Size, size_t Smaller, const char* Note) {
#ifdef KIVREL_ASAN
    (void)Size;
    std::printf("AddressSanitizer build: %s\n", Note);
    return Smaller;
#else
    (void)Smaller;
    (void)Note;
    return Size;
#endif
}

}  // namespace kivrel::test

namespace kivrel::test {

std::string OneLineKeysSource(size_t Keys) {
    std::string S = "roots:\n- name: a\n  menu:\n    up: {caption: x, keys: [";
    // Two keys give [a, a]; none gives an empty list.
    for (size_t K = 0; K < Keys; ++K) S += K == 0 ? "a" : ", a";
    return S + "]}\n";
}

std::string LongTextSource(size_t Bytes) {
    return "roots:\n- name: a\n  menu:\n    up: {caption: x, text: " + std::string(Bytes, 'a') + "}\n";
}

std::string ManyRootsTable(size_t Roots) {
    std::string T;
    for (size_t R = 0; R < Roots; ++R) {
        const std::string N = std::to_string(R);
        T += "r" + N + "\r\n<root" + N + "></root" + N + ">\r\n";
    }
    return T;
}

}  // namespace kivrel::test
