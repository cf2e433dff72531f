// The main window: shows the key table's menu on eight labels at the
// compass points and turns joystick 1 into keystrokes.
//
// - FormCreate reads ".\data\KeyTable2.ini", builds KeyTable and captures
//   joystick 1; a failure ends it there (the framework shows the error) and
//   the window stays inert: no table, no capture. The error keeps its
//   message and adds what is known (Exception::Detail): the full path, the
//   place and reason of a table that does not build (KeyTableProblem.h),
//   and refuses a file in UTF-8 or UTF-16 with the way out.
// - WndProc: a move selects a direction and redraws the labels; a button
//   press commits (button 1), asks for TargetWindow in front (button 2) or
//   sends the Kanji key (button 3), in that priority. Joystick messages are
//   acted on only while KeyTable exists; any other process may post them.
// - FormDestroy releases the capture, then the table.
// - Beside that: "常に手前に表示" under "表示" keeps the window in front,
//   remembered in the user's settings; while the capture has no pad open
//   the centre says so (PadNotice.h); after the error box of a failing joystick
//   action the window the user types into gets the foreground back.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "keytable/KeyUnit.h"
#include "ui/forms/Forms.h"

namespace kivrel {

// The key table file, relative to the working directory.
inline constexpr std::string_view KeyTableFileName = ".\\data\\KeyTable2.ini";
// ".\data\KeyTable2.iniが存在しません": the file gave no text.
extern const std::string_view KeyTableEmptyText;

class TFormMain : public TForm {
public:
    explicit TFormMain(TApplication& Application);
    ~TFormMain() override;

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label0 = nullptr;
    // The labels above, indexed by direction: DirectionLabels[0] is Label0.
    std::array<TLabel*, 8> DirectionLabels{};
    TMainMenu* MainMenu = nullptr;
    TMenuItem* Help1 = nullptr;
    TMenuItem* About1 = nullptr;
    TMenuItem* View1 = nullptr;       // "表示"
    TMenuItem* StayOnTop1 = nullptr;  // "常に手前に表示", checkable
    std::unique_ptr<TKeyToString> KeyTable;  // null until FormCreate built it
    THandle TargetWindow = 0;  // the last active window of another program

    void FormCreate(TComponent* Sender);
    void FormDestroy(TComponent* Sender);
    void WndProc(TMessage& Message) override;
    void About1Click(TComponent* Sender);
    void StayOnTop1Click(TComponent* Sender);

    // The labels, then the no-pad notice while it is shown.
    void Paint(TCanvas& Canvas) override;
    std::vector<TAccessibleLabel> AccessibleLabels() override;

private:
    void JoyMove(const TMessage& Message);
    void JoyButtonDown(const TMessage& Message);
    void ShowCaptions(const TLinkNode& Node);
    // The no-pad notice's box now; empty while a pad is open or where it
    // does not fit.
    TRect PadNotice();
    TFontData PadNoticeFont();

    int FJoyDepth = 0;  // joystick messages being handled, nested in boxes
};

extern TFormMain* FormMain;

// The main window's layout, designed at 96 ppi.
const TFormLayout& MainFormLayout();

}  // namespace kivrel
