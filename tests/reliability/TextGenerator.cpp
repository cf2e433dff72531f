/*
 * Builds random texts, drawing every choice from one engine, FRandom. Table works down from roots
 * through menus to slots, and a slot may call back into Menu with a smaller depth; Element wraps
 * each level and adds some of the faults. Soup strings pieces together without that structure,
 * while Mutate and NameFor start from a given text. Each draw moves the shared engine on, so
 * adding or dropping one changes what later calls return.
 */
#include "tests/reliability/TextGenerator.h"

#include <algorithm>

namespace kivrel::test {

namespace {

// The reference loader skips four bytes and reads the rest as a number, so "abcd2" can link to
// root 2, while "root" leaves nothing to read. Table makes at most four roots, so 7 is out of
// range there.
const std::vector<std::string> LinkTexts = {
    "root0", "root1", "root2", "root3", "root7", "root 2", "root02", "root$2", "abcd2", "root2 ",
    "root", "root-1", "\r\nroot1\r\n", "", "rootx", "root0x1", "root99999999999"};

// Specifications of every form: one byte (typed or not by a layout), empty,
// codes with and without modifiers, and malformed ones.
const std::vector<std::string> KeySpecs = {
    "a", "9", "A", " ", "09", " 9", "013", "065SCAK", "065sc", "065 S", "0013", "", "65S",
    "\x82\xa0", "999", "-01", "\x01", "\x80", "\xa1", "\xdf", "x", "$41", "0x41", "\x83", "<", ">",
    "\r", "300", "$FFFFFFFF1"};

const std::vector<std::string> CaptionTexts = {
    "", "a", "\x82\xa9\x8d\x73",  // か行
    "\r\n\x82\xa9\r\n", "<", ">", "x < y", "\x83>", "\x81<", "A", "  ", "\x82\xa0\x82\xa2"};

// Bytes and pieces that trip a scanner up: brackets in odd places, line
// ends, double-byte characters whose second byte is "<" or ">", lead bytes.
const std::vector<std::string> JunkPieces = {
    "<", ">", "</", "<>", "</>", "\r\n", "\r", "\n", " ", "x", "\x82\xa0", "\x83>", "\x81<", "\x81",
    "\xfc", "\x9f", "\xe0", "</link>", "</x>", "<x>", "<" + NoteTag + ">", "<x<" + MenuTag + ">",
    "<x</" + MenuTag + ">", "</" + MenuTag + ">", "<" + MenuTag + ">", "<a>", "</a>", "<A>", "</a >",
    "<link 1>", "</link 1>", "<a.b>", "</a.b>", "<[x]*>", "<root0>", "</root0>", "<root1>",
    "<" + MenuTag + "0>", "</" + MenuTag + "0>", "<key_1>", "</key_1>", "<send_key>", "</send_key>",
    "<" + CaptionTag + ">", "</" + CaptionTag + ">", "<<", ">>", "<<a>", "<a<a>", "</a</a>",
    std::string(1, '\0')};

}  // namespace

std::string TTextGenerator::Element(const std::string& Name, const std::string& Content) {
    std::string E = "<" + Name + ">" + Content + "</" + Name + ">";
    // A closing tag is the name plus three bytes, so for "link" this drops the last 7.
    if (Chance(0.03)) E.resize(E.size() - Name.size() - 3);  // never closed
    if (Chance(0.02)) E = "</" + Name + ">" + E;              // a stray closing tag
    return E;
}

std::string TTextGenerator::Junk() {
    std::string J;
    for (uint32_t N = 1 + Below(3); N > 0; --N) J += Pick(JunkPieces);
    return J;
}

std::string TTextGenerator::Caption() { return Pick(CaptionTexts); }

std::string TTextGenerator::Keys() {
    std::vector<std::string> Parts;
    const uint32_t Count = Below(5);
    for (uint32_t K = 1; K <= Count; ++K) {
        uint32_t Number = K;
        // The reference loader counts up from key_1 and stops at the first number it cannot find:
        // if 2 becomes 5 and no other key_2 exists, the later keys go unread.
        if (Chance(0.1)) Number = Below(6);  // a gap, a repeat, key_0
        std::string Name = "key_" + std::to_string(Number);
        // Built from K, so it discards any number drawn above; a lookup of key_2 does not match
        // key_02.
        if (Chance(0.03)) Name = "key_0" + std::to_string(K);
        Parts.push_back(Element(Name, Pick(KeySpecs)));
    }
    if (Chance(0.3)) std::shuffle(Parts.begin(), Parts.end(), FRandom);
    std::string K;
    for (const auto& P : Parts) K += P + (Chance(0.1) ? Junk() : std::string());
    return K;
}

std::string TTextGenerator::Slot(int Depth) {
    std::vector<std::string> Parts;
    // Depth ends the recursion between Slot and Menu: at 0 no sub-menu is added, so Menu(3) leads
    // to at most four nested calls of Menu.
    if (Depth > 0 && Chance(0.35)) Parts.push_back(Menu(Depth - 1));
    if (Chance(0.4)) Parts.push_back(Element("link", Pick(LinkTexts)));
    if (Chance(0.8)) Parts.push_back(Element(CaptionTag, Caption()));
    if (Chance(0.6)) Parts.push_back(Element("send_key", Keys()));
    std::shuffle(Parts.begin(), Parts.end(), FRandom);
    std::string S;
    for (const auto& P : Parts) S += P + (Chance(0.08) ? Junk() : std::string(Chance(0.5) ? "\r\n" : ""));
    return S;
}

std::string TTextGenerator::Menu(int Depth) {
    std::string M;
    for (uint32_t N = Below(6); N > 0; --N) {
        std::string Name = MenuTag + std::to_string(Below(9));  // 入力8 too
        if (Chance(0.02)) Name = MenuTag + "00";
        M += Element(Name, Slot(Depth)) + (Chance(0.08) ? Junk() : std::string("\r\n"));
    }
    return Element(MenuTag, M);
}

std::string TTextGenerator::Chain(int Depth) {
    // A menu whose slot holds a menu whose slot holds a menu ...
    std::string M = Element(MenuTag, Slot(0));
    for (int D = 0; D < Depth; ++D) {
        // The chain grows from the inside out: each turn wraps the text so far in one more slot
        // and menu, so Depth 39 gives 40 menus. This local hides the method Slot within the loop.
        const std::string Slot = MenuTag + std::to_string(Below(8));
        M = Element(MenuTag, Element(Slot, M + (Chance(0.5) ? Element(CaptionTag, Caption()) : "")) +
                                 (Chance(0.05) ? Junk() : std::string()));
    }
    return M;
}

std::string TTextGenerator::Table() {
    std::string T;
    if (Chance(0.3)) T += "Key table; text outside elements is ignored.\r\n";
    const uint32_t Roots = 1 + Below(4);
    std::vector<std::string> Parts;
    for (uint32_t R = 0; R < Roots; ++R) {
        uint32_t Number = R;
        // With two roots, renumbering 0 to 5 can leave no root0, on which the reference loader
        // throws ERangeError.
        if (Chance(0.08)) Number = Below(6);
        std::string Content;
        if (Chance(0.9)) Content = Menu(static_cast<int>(Below(4)));
        // Replaces the menu just built, whose draws are already spent.
        if (Chance(0.1)) Content = Chain(static_cast<int>(Below(40)));
        if (Chance(0.1)) Content = Junk() + Content;
        Parts.push_back(Element("root" + std::to_string(Number), Content));
    }
    if (Chance(0.3)) std::shuffle(Parts.begin(), Parts.end(), FRandom);
    for (const auto& P : Parts) T += P + (Chance(0.08) ? Junk() : std::string("\r\n"));
    if (Chance(0.05)) T = Element("x", T);  // every root inside another element
    return T;
}

std::string TTextGenerator::Soup() {
    std::string S;
    // The plain scanner accepts "<" within a name, so x<a between brackets reads as one tag.
    const std::vector<std::string> Names = {"a", "A", "b", MenuTag, MenuTag + "0", "link", "root0", "key_1",
                                            "x<a", "a<", "<a"};
    for (uint32_t N = Below(40); N > 0; --N) {
        switch (Below(4)) {
            case 0: S += '<'; S += Pick(Names); S += '>'; break;
            case 1: S += "</"; S += Pick(Names); S += '>'; break;
            case 2: S += Pick(JunkPieces); break;
            default: S += static_cast<char>(Below(256)); break;
        }
    }
    return S;
}

std::string TTextGenerator::Mutate(std::string Text) {
    for (uint32_t N = Below(4); N > 0 && !Text.empty(); --N) {
        const uint32_t At = Below(static_cast<uint32_t>(Text.size()));
        // The bound keeps the range inside the text: with 10 bytes and At 7, the length is 0 to 3.
        // With length 0 a cut or a copy changes nothing.
        const uint32_t Length = Below(std::min<uint32_t>(8, static_cast<uint32_t>(Text.size()) - At) + 1);
        switch (Below(5)) {
            case 0: Text.erase(At, Length); break;
            case 1: Text.insert(At, Text.substr(At, Length)); break;
            case 2: Text.insert(At, Pick(JunkPieces)); break;
            case 3: Text[At] = static_cast<char>(Below(256)); break;
            default: Text.resize(At); Text += '\x82'; break;  // a lead byte at the end
        }
    }
    return Text;
}

std::string TTextGenerator::NameFor(const std::string& Text) {
    // Often the inner text of one of its tags, so that lookups find things.
    if (Chance(0.7) && !Text.empty()) {
        // This searches plain bytes from a random point, so it can also stop at a "<" that is the
        // second byte of a character.
        const size_t Open = Text.find('<', Below(static_cast<uint32_t>(Text.size())));
        if (Open != std::string::npos) {
            const size_t Close = Text.find('>', Open);
            // At least one byte must stand between the brackets; a lone slash still yields an
            // empty name.
            if (Close != std::string::npos && Close > Open + 1) {
                std::string Name = Text.substr(Open + 1, Close - Open - 1);
                if (Name[0] == '/') Name.erase(0, 1);
                return Name;
            }
        }
    }
    return Pick({"a", "b", MenuTag, MenuTag + "0", "link", "root0", "key_1", "", "x<a", CaptionTag});
}

}  // namespace kivrel::test
