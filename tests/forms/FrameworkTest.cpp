// The form framework on the headless backend: string lists, components,
// the error box text, text layout, layout loading and the guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "keyboard/SysUtils.h"
#include "platform/headless/HeadlessBackend.h"
#include "ui/forms/Forms.h"
#include "ui/forms/LabelFit.h"

namespace kivrel {
namespace {

// ---- TStringList -------------------------------------------------------------

struct TSplitCase {
    std::string Text;
    // What the list must hold after SetText; an empty vector means no lines at all, which differs
    // from one empty line.
    std::vector<std::string> Lines;
};

// CR LF counts as one line end, while a CR or LF outside such a pair is one of its own. So
// "a\r\r\nb" has two line ends and an empty line between them, as has "a\n\rb". A line end closes
// a line and does not open another: "a\nb\n" is two lines and "\r\n" a single empty one. The texts
// holding a NUL are given with their length, so that the bytes after it reach SetText and can be
// seen to be dropped.
TEST(StringListTest, SplitsAtEveryLineEndAndStopsAtNul) {
    const std::vector<TSplitCase> Cases = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {std::string("a\0b\r\nc", 6), {"a"}},
        {std::string("\0abc", 4), {}},
        {"\x93\xfc\n\x97\xcd", {"\x93\xfc", "\x97\xcd"}},
    };
    for (const auto& Case : Cases) {
        TStringList List;
        List.SetText(Case.Text);
        std::vector<std::string> Lines;
        for (size_t I = 0; I < List.Count(); ++I) Lines.push_back(List[I]);
        EXPECT_EQ(Lines, Case.Lines) << "text: " << Case.Text;
    }
}

TEST(StringListTest, TextEndsEveryLineWithCrLf) {
    TStringList List;
    List.SetText("a\nb");
    EXPECT_EQ(List.Text(), "a\r\nb\r\n");
    List.SetText("");
    EXPECT_EQ(List.Text(), "");
    // An empty text leaves no lines, so even index 0 is out of range.
    EXPECT_THROW(List[0], ERangeError);
}

TEST(StringListTest, LoadFromFileReadsThroughTheBackend) {
    THeadlessBackend Backend;
    Backend.Files.Contents["a.txt"] = "x\ny";
    TStringList List;
    List.LoadFromFile(Backend.Files, "a.txt");
    EXPECT_EQ(List.Text(), "x\r\ny\r\n");

    // Makes the headless file system refuse the file although its contents are still there.
    Backend.Files.WriteLocked.insert("a.txt");
    try {
        List.LoadFromFile(Backend.Files, "a.txt");
        FAIL() << "a file open for writing elsewhere must not load";
    } catch (const EFOpenError& E) {
        // The message is compared with that of a freshly made error, so the test does not depend
        // on its wording.
        EXPECT_EQ(E.Message(), EFOpenError("a.txt").Message());
    }
    // The two lines come from the load that worked, so a load must not clear the list before the
    // file could be opened.
    EXPECT_EQ(List.Count(), 2u) << "a failed load keeps the lines";
    EXPECT_THROW(List.LoadFromFile(Backend.Files, "missing.txt"), EFOpenError);
}

// ---- The error box text ---------------------------------------------------------

TEST(ErrorBoxTextTest, AddsAFullStopAfterACharacterAboveIt) {
    // The last character decides: a full stop is added when its code lies above that of ".", 0x2E.
    // Other marks below it, such as "!", therefore end the message as they are, and an empty
    // message stays empty. The last character has to be found by reading from the start, as the
    // byte "." in "\x81." is the second half of a character with the code 0x812E.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"", ""},
        {"abc", "abc."},
        {"abc.", "abc."},
        {"abc!", "abc!"},    // 0x21 is below "."
        {"abc-", "abc-"},    // 0x2D, just below
        {"abc/", "abc/."},   // 0x2F, just above
        {"\x82\xa0", "\x82\xa0."},  // あ
        // A double-byte character whose second byte is "." counts by its
        // whole code, which is above.
        {"\x81.", "\x81.."},
        {"x\x81", "x\x81."},  // a lone lead byte at the end is a character
        {"\xa0", "\xa0."},     // half-width katakana: single-byte, above
    };
    for (const auto& [Message, Shown] : Cases) EXPECT_EQ(ErrorBoxText(Message), Shown);
}

// ---- Components -------------------------------------------------------------------

class TTracedComponent : public TComponent {
public:
    // The trace is kept by reference and written to at destruction, so it has to outlive the
    // component.
    TTracedComponent(TComponent* Owner, std::string Name, std::vector<std::string>& Trace)
        : TComponent(Owner), FTrace(Trace) {
        SetName(std::move(Name));
    }
    // Each name is noted as its component is about to go, so the order of the trace is the order
    // of destruction.
    void BeforeDestruction() override { FTrace.push_back(Name()); }

private:
    std::vector<std::string>& FTrace;
};

// Label1 is freed by hand and comes first in the trace; the owner then destroys what it still
// holds from the back, Third before First.
TEST(ComponentTest, FindsByNameAndDestroysTheLastAcquiredFirst) {
    // Declared outside the block because Owner destroys its components at the closing brace, and
    // they still write here.
    std::vector<std::string> Trace;
    {
        TComponent Owner(nullptr);
        new TTracedComponent(&Owner, "First", Trace);
        auto* Second = new TTracedComponent(&Owner, "Label1", Trace);
        new TTracedComponent(&Owner, "Third", Trace);
        // The lookup ignores case but wants the whole name, and an empty name finds nothing.
        EXPECT_EQ(Owner.FindComponent("label1"), Second);
        EXPECT_EQ(Owner.FindComponent("Label"), nullptr);
        EXPECT_EQ(Owner.FindComponent(""), nullptr);

        // Second dangles from here on. The owner has to forget it as well, or it would destroy the
        // component again at the end of the block.
        TComponent::Free(Second);
        EXPECT_EQ(Owner.ComponentCount(), 2u) << "a freed component leaves its owner";
        EXPECT_EQ(Owner.FindComponent("Label1"), nullptr);
    }
    EXPECT_EQ(Trace, (std::vector<std::string>{"Label1", "Third", "First"}));
}

// ---- Text layout (headless: height 10 gives cells of 5, lines of 10) -------------------

struct TLayoutCase {
    std::string Text;
    TAlignment Alignment;
    // Width within which each line is aligned; the left-aligned cases pass 0 because their
    // positions do not depend on it.
    int32_t BoxWidth;
    // Left, top and text of each piece drawn, with true added for the character that a mnemonic
    // marks.
    std::vector<TTextRun> Runs;
    // Width of the widest line and height of all lines. It comes from the text alone: "ab" in a
    // box of 20 still measures 10.
    TSize Extent;
};

// A line break at the end counts as a further line here, unlike in TStringList: "a\r\n" has one
// run but is 20 high, and an empty text is still one line of 10 high. A centred line starts at
// half the space left over, (20 - 10) / 2 = 5 for "ab"; for "abcdef" it is (20 - 30) / 2 = -5, so
// a line too wide sticks out equally on both sides.
TEST(TextLayoutTest, BreaksTabsMnemonicsAndAlignment) {
    using enum TAlignment;
    const std::vector<TLayoutCase> Cases = {
        {"ab\r\ncde", taLeftJustify, 0, {{0, 0, "ab"}, {0, 10, "cde"}}, {15, 20}},
        {"a\rb\nc", taLeftJustify, 0, {{0, 0, "a"}, {0, 10, "b"}, {0, 20, "c"}}, {5, 30}},
        {"a\r\n", taLeftJustify, 0, {{0, 0, "a"}}, {5, 20}},
        {"", taLeftJustify, 0, {}, {0, 10}},
        // Tab stops every 8 average characters: 40 pixels.
        {"a\tb", taLeftJustify, 0, {{0, 0, "a"}, {40, 0, "b"}}, {45, 10}},
        {"\t\tb", taLeftJustify, 0, {{80, 0, "b"}}, {85, 10}},
        // Mnemonics.
        {"A&&B", taLeftJustify, 0, {{0, 0, "A&B"}}, {15, 10}},
        {"&File", taLeftJustify, 0, {{0, 0, "F", true}, {5, 0, "ile"}}, {20, 10}},
        {"x&", taLeftJustify, 0, {{0, 0, "x"}}, {5, 10}},
        {"&\x82\xa0" "b", taLeftJustify, 0, {{0, 0, "\x82\xa0", true}, {10, 0, "b"}}, {15, 10}},
        // Alignment, line by line.
        {"ab", taCenter, 20, {{5, 0, "ab"}}, {10, 10}},
        {"ab", taRightJustify, 20, {{10, 0, "ab"}}, {10, 10}},
        {"abcdef", taCenter, 20, {{-5, 0, "abcdef"}}, {30, 10}},
        {"a\r\nabc", taRightJustify, 15, {{10, 0, "a"}, {0, 10, "abc"}}, {15, 20}},
    };
    THeadlessBackend Backend;
    TFontData Font;
    // The expected pixel values all rest on this height; another one changes the cell width and
    // the line height.
    Font.Height = 10;
    for (const auto& Case : Cases) {
        const auto Result =
            LayoutText(Backend.Windows, Font, Case.Text, TTextFormat{Case.Alignment, true, true},
                       Case.BoxWidth);
        EXPECT_EQ(Result.Runs, Case.Runs) << "text: " << Case.Text;
        EXPECT_EQ(Result.Extent, Case.Extent) << "text: " << Case.Text;
    }
}

// The headless fonts: every byte a cell of half the font height.
TEST(LabelFitTest, RoomsEndAtTheBoxAheadAndCutsKeepMnemonicsWhole) {
    THeadlessWindows Measure;
    const TFontData Font{"Terminal", 20, SHIFTJIS_CHARSET, clWindowText, {}};
    const auto Shape = [&](TRect Box, bool AutoSize, TAlignment A, std::string Caption) {
        return TLabelShape{Box, AutoSize, A, Font, std::move(Caption)};
    };
    using enum TAlignment;
    // A long caption growing right from 10 toward a fixed box at 110: its
    // room ends 4 before it, at 12 px its 20 cells are 120, so it is cut.
    // A box across its anchor is not in the way; one on other rows neither.
    const std::vector<TLabelShape> Row = {
        Shape(TRect{10, 0, 210, 20}, true, taLeftJustify, std::string(20, 'a')),
        Shape(TRect{110, 0, 150, 20}, false, taCenter, "F"),
        Shape(TRect{0, 5, 20, 15}, false, taLeftJustify, ""),
        Shape(TRect{10, 40, 400, 60}, true, taLeftJustify, std::string(39, 'b')),
    };
    const auto Fits = FitLabels(Measure, Row, TSize{300, 100}, 12, 4);
    ASSERT_EQ(Fits.size(), 4u);
    EXPECT_EQ(Fits[0].Box, (TRect{10, 0, 10 + 96, 20}));
    EXPECT_EQ(Fits[0].Font.Height, 12);
    EXPECT_EQ(Fits[0].Text, std::string(14, 'a') + "\x81\x63");  // 14 cells and "…" in 96
    EXPECT_EQ(Fits[1].Box, Row[1].Box) << "a fixed box stays";
    EXPECT_EQ(Fits[1].Text, "F");
    // Only the client edge limits the last: 290 wide, 39 cells fit at 14 px.
    EXPECT_EQ(Fits[3].Box, (TRect{10, 40, 10 + 39 * 7, 60}));
    EXPECT_EQ(Fits[3].Font.Height, 14);
    EXPECT_EQ(Fits[3].Text, Row[3].Caption);

    // "&&" and a marked character are kept or dropped whole.
    EXPECT_EQ(CutToWidth(Measure, Font, "ab&&cd", 10 * 4), "ab\x81\x63");
    EXPECT_EQ(CutToWidth(Measure, Font, "ab&&cde", 10 * 5), "ab&&\x81\x63");
    EXPECT_EQ(CutToWidth(Measure, Font, "ab&&cd", 10 * 5), "ab&&cd") << "what fits stays whole";
    EXPECT_EQ(CutToWidth(Measure, Font, "a&bcde", 10 * 4), "a&b\x81\x63");
    EXPECT_EQ(CutToWidth(Measure, Font, "abc\r\nabcdef", 10 * 5), "abc\r\nabc\x81\x63");
    EXPECT_EQ(CutToWidth(Measure, Font, "abcdef", 10), "\x81\x63") << "no room: the ellipsis alone";
}

// A doubled "&" reads as one, and a single "&" disappears, also at the end: "a&&&b&" gives "a&b"
// and "&&&&" gives "&&". In the last line a 0x26 directly follows a lead byte, before the final
// "&". If the two functions came to treat a mnemonic differently, the accessible text would no
// longer match the screen.
TEST(TextLayoutTest, TheAccessibleTextIsTheDrawnCharactersInOrder) {
    // What LayoutText draws of one line is what WithoutMnemonics reads.
    const char* Lines[] = {"A&&B", "&File", "x&", "&\x82\xa0" "b", "a&&&b&", "&&&&", "\x82\x26&"};
    THeadlessBackend Backend;
    for (const char* Line : Lines) {
        // The runs are joined again, since a mnemonic splits a line: "&File" is drawn as "F" and
        // "ile".
        std::string Drawn;
        for (const auto& Run : LayoutText(Backend.Windows, TFontData{}, Line, TTextFormat{}, 0).Runs)
            Drawn += Run.Text;
        EXPECT_EQ(WithoutMnemonics(Line), Drawn) << "text: " << Line;
    }
    // Line breaks and tabs, which no run draws, are read as written.
    EXPECT_EQ(WithoutMnemonics("&a\tb\r\n&&c&\r\nd"), "a\tb\r\n&c\r\nd");
}

// ---- Forms ----------------------------------------------------------------------

class TTestForm : public TForm {
public:
    explicit TTestForm(TApplication& Application) : TForm(Application) {}
    using TForm::LoadLayout;

    // May be left unset, in which case a click on the item does nothing.
    std::function<void()> OnItem;
    // SmallLayout names this as the handler of its menu item, so a layout from there loads only
    // into a TTestForm.
    void ItemClick(TComponent* /*Sender*/) {
        if (OnItem) OnItem();
    }

    // Lies in the range from 0x8000 that Windows leaves to applications, so no system message has
    // this number.
    static constexpr uint32_t FailingMessage = 0x8001;
    // Throws before the inherited handling is called, so the failing message cannot show up among
    // those handled by default.
    void WndProc(TMessage& Message) override {
        if (Message.Msg == FailingMessage) throw Exception("broken");
        TForm::WndProc(Message);
    }
};

// A form class other than the one a layout's handlers belong to.
class TOtherForm : public TForm {
public:
    using TForm::TForm;
    void Created(TComponent* /*Sender*/) {}
};

// A form with one label of fixed size and a menu "Top" holding "Item". The tests change single
// fields of the returned copy before loading it. The sizes are even, so that scaling by 1.5 gives
// whole pixels.
TFormLayout SmallLayout() {
    TFormLayout F;
    F.Name = "Small";
    F.Caption = "Small";
    F.Width = 200;
    F.Height = 100;
    F.Font = TFontLayout{"Face", 12, SHIFTJIS_CHARSET, clWindowText, {}};
    TLabelLayout L;
    L.Name = "Fixed";
    L.Left = 10;
    L.Top = 20;
    L.Width = 30;
    L.Height = 40;
    // Keeps the box at 30 by 40, whatever the caption measures, so its scaled size can be
    // foretold.
    L.AutoSize = false;
    L.Caption = "x";
    L.Font = TFontLayout{"Face", 12, SHIFTJIS_CHARSET, clWindowText, {}};
    F.Labels = {L};
    F.Menu = TMainMenuLayout{"Menu", {TMenuItemLayout{"Top", "Top", {}, {
                                          TMenuItemLayout{"Item", "Item", Handler<&TTestForm::ItemClick>, {}}}}}};
    return F;
}

class TFrameworkTest : public ::testing::Test {
protected:
    // OnItem is set before the layout is loaded, so the menu item is connected to a form that is
    // ready to be clicked. An error in the layout passes out of LoadLayout to the test.
    TTestForm* NewForm(const TFormLayout& Layout) {
        auto* Form = new TTestForm(Application);
        Form->OnItem = [this] {
            // Counted before the throw, so a failing click shows in Clicks as well.
            ++Clicks;
            if (ClickFails) throw EConvertError("q");
        };
        Form->LoadLayout(Layout);
        return Form;
    }

    THeadlessBackend Backend;
    // CreateForm's references outlive the application, as globals do.
    TTestForm* Main = nullptr;
    TTestForm* Other = nullptr;
    // Works on the parts of Backend, so it is declared after it: members are destroyed in reverse
    // order, and the application goes first.
    TApplication Application{Backend.Parts()};
    int Clicks = 0;
    // Read at the time of the click, so a test may set it before or after it makes the form.
    bool ClickFails = false;
};

// 144 pixels per inch against the design's 96 is a factor of 1.5: left 10 becomes 15, the font
// height 12 becomes 18 and the form width 200 becomes 300. The resolution is set before the form
// is made, since loading the layout applies it.
TEST_F(TFrameworkTest, LayoutIsScaledToTheScreenResolution) {
    Backend.Windows.PixelsPerInch = 144;
    auto* Form = NewForm(SmallLayout());
    auto* Label = dynamic_cast<TLabel*>(Form->FindComponent("Fixed"));
    ASSERT_NE(Label, nullptr);
    EXPECT_EQ(Label->BoundsRect(), Bounds(15, 30, 45, 60));
    EXPECT_EQ(Label->Font().Height(), 18);
    EXPECT_EQ(Form->Font().Height(), 18);
    EXPECT_EQ(Form->BoundsRect().Width(), 300);
    EXPECT_EQ(Form->BoundsRect().Height(), 150);
}

// A handler that does not exist does not compile; one of another form
// class compiles but must not be called on this form.
TEST_F(TFrameworkTest, AHandlerOfAnotherFormClassIsALayoutError) {
    auto Layout = SmallLayout();
    Layout.OnCreate = Handler<&TOtherForm::Created>;
    EXPECT_THROW(NewForm(Layout), Exception);
    Layout.Menu->Items[0].Items[0].OnClick = Handler<&TOtherForm::Created>;
    // Takes the first wrong handler away, so the second error can come only from the menu item.
    Layout.OnCreate = {};
    EXPECT_THROW(NewForm(Layout), Exception);
}

// Two errors of different origin, a menu handler and a window procedure, must each end in one box
// under the application's title, and the messages queued behind them must still be handled. The
// click is counted although its handler threw.
TEST_F(TFrameworkTest, TheGuardShowsAnErrorAndTheProgramCarriesOn) {
    Application.SetTitle("Title");
    ClickFails = true;
    auto* Form = NewForm(SmallLayout());
    Form->Show();
    const THandle Window = Form->Handle();

    ASSERT_TRUE(Backend.Windows.UserPickMenu(Window, {"Top", "Item"}));
    Backend.Windows.PostMessage(Window, TMessage{TTestForm::FailingMessage, 0, 0, 0});
    // A number that the form gives no meaning to; it shows that the queue is still worked through
    // after both errors.
    Backend.Windows.PostMessage(Window, TMessage{0x8002, 0, 0, 0});
    Backend.Windows.ProcessMessages();

    EXPECT_EQ(Clicks, 1);
    ASSERT_EQ(Backend.Windows.ErrorBoxes.size(), 2u);
    EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Title, "Title");
    EXPECT_EQ(Backend.Windows.ErrorBoxes[0].Text, EConvertError("q").Message() + ".");
    EXPECT_EQ(Backend.Windows.ErrorBoxes[1].Text, "broken.");

    // The message that raised never reached the default handling; the
    // ones before and after it did.
    std::vector<uint32_t> Defaulted;
    for (const auto& [W, M] : Backend.Windows.DefaultHandled) Defaulted.push_back(M.Msg);
    EXPECT_EQ(Defaulted, (std::vector<uint32_t>{WM_COMMAND, 0x8002}));
}

// Closing a form other than the main one only hides it, and the application runs on. Closing the
// main form must end the message loop itself, which is why the second half calls RunMessageLoop:
// LoopRanDry would tell that the loop stopped merely because no message was left.
TEST_F(TFrameworkTest, ClosingTheMainFormEndsTheLoopClosingAnotherHidesIt) {
    Application.CreateForm(Main);  // the first form created is the main form
    Application.CreateForm(Other);
    for (auto* Form : {Main, Other}) {
        Form->LoadLayout(SmallLayout());
    }
    ASSERT_EQ(Application.MainForm(), Main);
    Main->Show();
    Other->Show();

    Backend.Windows.UserClose(Other->Handle());
    Backend.Windows.ProcessMessages();
    EXPECT_FALSE(Other->Visible());
    EXPECT_FALSE(Application.Terminated());

    Backend.Windows.UserClose(Main->Handle());
    Backend.Windows.RunMessageLoop();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_FALSE(Backend.Windows.LoopRanDry) << "the close ended the loop";

    Application.DestroyForms();
    EXPECT_EQ(Main, nullptr) << "a destroyed form clears its reference";
    EXPECT_EQ(Other, nullptr);
}

// The client area as a screen shows it: each pixel the colour of the last
// fill over it, or Ink where a character of a line of text lies (a blank
// leaves what was there). A paint reaches only the
// pixels inside Clip (empty: all), as the system clips a repaint to what
// was invalidated.
class TScreen {
public:
    // Negative, to stand apart from the fill colours. All text has this one value, so a difference
    // in text colour or in the characters within the same area goes unnoticed.
    static constexpr int64_t Ink = -1;

    TScreen(THeadlessBackend& Backend, TSize Size)
        : FBackend(Backend), FSize(Size), FPixels(size_t(Size.Width * Size.Height), 0) {}

    void Apply(const std::vector<THeadlessDrawOp>& Ops, const std::vector<TRect>& Clip = {}) {
        for (const auto& Op : Ops) {
            TRect R = Op.Rect;
            int64_t Value = Op.Color;
            std::vector<bool> Blank;  // of a text's columns: those of its blanks
            if (Op.Kind == THeadlessDrawOp::TKind::Text) {
                const TRect Line = Bounds(Op.X, Op.Y, FBackend.Windows.TextWidth(Op.Font, Op.Text), Op.Font.Height);
                R = {std::max(R.Left, Line.Left), std::max(R.Top, Line.Top),
                     std::min(R.Right, Line.Right), std::min(R.Bottom, Line.Bottom)};
                Value = Ink;
                Blank.assign(size_t(std::max(0, Line.Right - R.Left)), false);
                int32_t Column = Line.Left;
                for (size_t I = 0; I < Op.Text.size();) {
                    const size_t Bytes = CharWidth(Op.Text, I);
                    const int32_t W = FBackend.Windows.TextWidth(Op.Font, Op.Text.substr(I, Bytes));
                    for (int32_t X = Column; X < Column + W; ++X)
                        if (X >= R.Left && size_t(X - R.Left) < Blank.size())
                            Blank[size_t(X - R.Left)] = Op.Text[I] == ' ';
                    Column += W;
                    I += Bytes;
                }
            }
            for (int32_t Y = std::max(0, R.Top); Y < std::min(FSize.Height, R.Bottom); ++Y)
                for (int32_t X = std::max(0, R.Left); X < std::min(FSize.Width, R.Right); ++X) {
                    if (size_t(X - R.Left) < Blank.size() && Blank[size_t(X - R.Left)]) continue;
                    if (Clip.empty() || Inside(Clip, X, Y)) FPixels[size_t(Y * FSize.Width + X)] = Value;
                }
        }
    }

    // The pixels where this screen and Other differ, as "(x,y)" texts.
    std::vector<std::string> Differences(const TScreen& Other) const {
        // Both screens must have the same size, as this one's width and height are used to index
        // the other.
        std::vector<std::string> Out;
        for (int32_t Y = 0; Y < FSize.Height; ++Y)
            for (int32_t X = 0; X < FSize.Width; ++X)
                if (FPixels[size_t(Y * FSize.Width + X)] != Other.FPixels[size_t(Y * FSize.Width + X)])
                    Out.push_back("(" + std::to_string(X) + "," + std::to_string(Y) + ")");
        return Out;
    }

private:
    // Right and bottom edges lie outside a rectangle, so two that touch share no pixel.
    static bool Inside(const std::vector<TRect>& Rects, int32_t X, int32_t Y) {
        for (const TRect& R : Rects)
            if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return true;
        return false;
    }
    THeadlessBackend& FBackend;
    TSize FSize;
    // Stored row by row: with a width of 200, the pixel (3,2) is at 2 * 200 + 3 = 403.
    std::vector<int64_t> FPixels;
};

// A label whose caption shrinks asks for a repaint of the box it leaves,
// and one whose caption changes within the same box for a repaint of that
// box: repainting only what it invalidated gives the screen a whole repaint
// gives, with no text left behind.
TEST_F(TFrameworkTest, AShrinkingLabelRepaintsTheBoxItLeaves) {
    struct TCase {
        const char* Why;
        TAlignment Alignment;
        bool Transparent;
        std::string From, To;
    };
    const TCase Cases[] = {
        {"left-aligned, shorter", TAlignment::taLeftJustify, false, "WWWWWWWW", "W"},
        {"right-aligned, shorter (its left edge moves right)", TAlignment::taRightJustify, false,
         "WWWWWWWW", "WW"},
        {"centred, two lines to one", TAlignment::taCenter, false, "WWWWWW\r\nWWWW", "WW"},
        {"transparent, to nothing", TAlignment::taLeftJustify, true, "WWWWWWWW", ""},
        {"double-byte to one blank", TAlignment::taLeftJustify, false, "\x82\xa0\x82\xa2\x82\xa4", ""},
        {"same box, other text", TAlignment::taLeftJustify, false, "WWWW", "W  W"},
    };
    for (const TCase& C : Cases) {
        auto Layout = SmallLayout();
        TLabelLayout L;
        L.Name = "Shrinking";
        L.Left = 90;
        L.Top = 10;
        L.Alignment = C.Alignment;
        L.Transparent = C.Transparent;
        L.Caption = C.From;
        L.Font = TFontLayout{"Face", 12, SHIFTJIS_CHARSET, clWindowText, {}};
        Layout.Labels.push_back(L);
        auto* Form = NewForm(Layout);
        Form->Show();
        const THandle Window = Form->Handle();
        auto* Label = dynamic_cast<TLabel*>(Form->FindComponent("Shrinking"));
        ASSERT_NE(Label, nullptr);
        const TRect Before = Label->BoundsRect();

        TScreen Shown(Backend, Backend.Windows.ClientSize(Window));
        Shown.Apply(Backend.Windows.Paint(Window));
        const size_t Asked = Backend.Windows.Window(Window)->Invalidated.size();
        Label->SetCaption(C.To);
        if (C.From.size() == C.To.size())
            ASSERT_EQ(Label->BoundsRect(), Before) << C.Why;
        else
            ASSERT_NE(Label->BoundsRect(), Before) << C.Why;
        const std::vector<TRect> Invalidated(Backend.Windows.Window(Window)->Invalidated.begin() + Asked,
                                             Backend.Windows.Window(Window)->Invalidated.end());
        ASSERT_FALSE(Invalidated.empty()) << C.Why;
        Shown.Apply(Backend.Windows.Paint(Window), Invalidated);

        TScreen Whole(Backend, Backend.Windows.ClientSize(Window));
        Whole.Apply(Backend.Windows.Paint(Window));
        const auto Ghosts = Shown.Differences(Whole);
        EXPECT_TRUE(Ghosts.empty()) << C.Why << ": " << Ghosts.size() << " pixels left from the old caption, first "
                                    << (Ghosts.empty() ? "" : Ghosts.front());
        TComponent::Free(Form);
    }
}

}  // namespace
}  // namespace kivrel
