// Random key table texts for the reliability tests: tables of the real
// shape with faults thrown in, and soups of tag-like pieces. The same seed
// always gives the same text.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kivrel::test {

// Tag names as code page 932 bytes.
inline const std::string MenuTag = "\x93\xfc\x97\xcd";                // 入力
inline const std::string CaptionTag = "\x8e\xaf\x95\xca\x8e\x71";     // 識別子
inline const std::string NoteTag = "\x92\x8d\x88\xd3";                // 注意

class TTextGenerator {
public:
    explicit TTextGenerator(uint32_t Seed) : FRandom(Seed) {}

    // A table with roots, menus, sub-menus, links and keystrokes, some
    // elements duplicated, misnumbered or left out, and faults added.
    std::string Table();
    // Pieces of tags, names and text strung together at random.
    std::string Soup();
    // Text with random edits: cuts, copies, inserted pieces, a NUL, a cut
    // that leaves a lead byte at the end.
    std::string Mutate(std::string Text);
    // A name to look up in Text: one of its tags' names or a stock one.
    std::string NameFor(const std::string& Text);

    uint32_t Below(uint32_t N) { return N == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, N - 1)(FRandom); }
    bool Chance(double P) { return std::bernoulli_distribution(P)(FRandom); }

private:
    std::string Pick(const std::vector<std::string>& From) { return From[Below(static_cast<uint32_t>(From.size()))]; }
    std::string Element(const std::string& Name, const std::string& Content);
    std::string Junk();
    std::string Menu(int Depth);
    std::string Chain(int Depth);
    std::string Slot(int Depth);
    std::string Keys();
    std::string Caption();

    std::mt19937 FRandom;
};

}  // namespace kivrel::test
