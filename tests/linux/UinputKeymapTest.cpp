// Which key the uinput keyboard presses, on keymaps compiled from layout
// names as the desktop would compile them, and where those names come from.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/UinputKeyboard.h"
#include "platform/linux/UinputKeymap.h"
#include "platform/linux/XkbKeys.h"
#include "platform/linux/XkbLayout.h"

namespace kivrel {
namespace {

// Nothing goes out: only which key is chosen.
class TNoOutput : public TKeyOutput {
public:
    void Key(uint32_t, bool) override {}
};

TEST(UinputKeymap, ImeKeysGoWhereTheLayoutPutsTheirSymbols) {
    TNoOutput Out;
    TXkbKeys Jp(Out), Us(Out);
    Jp.SetLayout(TXkbLayout::FromNames("jp"));
    Us.SetLayout(TXkbLayout::FromNames("us"));
    const struct { const TXkbKeys* Layout; uint8_t Vk; int Key; const char* What; } Cases[] = {
        // The Kanji key: the kernel's Hankaku/Zenkaku key has no symbol on
        // either; "jp" has Zenkaku_Hankaku left of "1", "us" nowhere.
        {&Jp, 0x19, KEY_GRAVE, "Kanji on jp"},
        {&Jp, 0xF3, KEY_GRAVE, "Hankaku/Zenkaku code on jp"},
        {&Us, 0x19, KEY_ZENKAKUHANKAKU, "Kanji on us: its own key"},
        // Keys with a symbol of their own stay where they are.
        {&Jp, 0x1C, KEY_HENKAN, "Henkan on jp"},
        {&Jp, 'A', KEY_A, "A"},
        {&Us, 0x10, KEY_LEFTSHIFT, "Shift"},
        {&Us, 0xF3, KEY_GRAVE, "Hankaku/Zenkaku code on us: the grave key"},
        {&Us, 0x07, 0, "a code no key stands for"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(static_cast<int>(C.Layout->KeycodeOf(C.Vk)), C.Key == 0 ? 0 : C.Key + 8)
            << C.What;
}

TEST(UinputKeymap, LayoutNamesFromTheSessionThenTheSystem) {
    const auto File = std::filesystem::path(testing::TempDir()) / "keyboard";
    std::ofstream(File) << "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"jp,us\"\nXKBVARIANT=',dvorak'\n";
    unsetenv("XKB_DEFAULT_LAYOUT");
    unsetenv("XKB_DEFAULT_VARIANT");
    TLayoutNames Names = UserLayoutNames(File.c_str());
    EXPECT_EQ(Names.Layout, "jp,us");
    EXPECT_EQ(Names.Variant, ",dvorak");
    EXPECT_EQ(UserLayoutNames("/nonexistent/keyboard").Layout, "us");
    // The built-in layout a key table falls back to, from the same file.
    EXPECT_EQ(SystemBuiltinLayout(File.c_str()), TBuiltinLayout::JP106);
    EXPECT_EQ(SystemBuiltinLayout("/nonexistent/keyboard"), TBuiltinLayout::US101);
    const auto UsFile = std::filesystem::path(testing::TempDir()) / "keyboard-us";
    std::ofstream(UsFile) << "XKBLAYOUT=us,jp\n";
    EXPECT_EQ(SystemBuiltinLayout(UsFile.c_str()), TBuiltinLayout::US101);

    setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    setenv("XKB_DEFAULT_VARIANT", "nodeadkeys", 1);
    Names = UserLayoutNames(File.c_str());
    EXPECT_EQ(Names.Layout, "de");
    EXPECT_EQ(Names.Variant, "nodeadkeys");
    EXPECT_EQ(SystemBuiltinLayout(File.c_str()), TBuiltinLayout::JP106) << "the system's setting";
    unsetenv("XKB_DEFAULT_LAYOUT");
    unsetenv("XKB_DEFAULT_VARIANT");
}

}  // namespace
}  // namespace kivrel
