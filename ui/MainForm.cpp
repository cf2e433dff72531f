#include "ui/MainForm.h"

#include <string>

#include "keyboard/KeyboardUnit.h"
#include "keyboard/UnitVK.h"
#include "keytable/KeyTableProblem.h"
#include "ui/AboutForm.h"
#include "ui/JoyInput.h"
#include "ui/PadNotice.h"
#include "ui/Settings.h"

namespace kivrel {

TFormMain* FormMain = nullptr;

// "が存在しません" after the file name.
const std::string_view KeyTableEmptyText =
    ".\\data\\KeyTable2.ini\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";

namespace {

// Added and removed as one set, so JoyMove can clear the mark from a label without knowing whether
// it had it.
const TFontStyles Emphasis{TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline};

TFormLayout BuildMainFormLayout() {
    using enum TAlignment;
    using enum TTextLayout;
    TFormLayout F;
    F.Name = "FormMain";
    F.Caption = "Kivrel";
    F.Left = 192;
    F.Top = 107;
    F.Width = 377;
    F.Height = 396;
    F.Position = TPosition::poDefaultPosOnly;
    F.Color = clBtnFace;
    F.Font = TFontLayout{UiFontName, 12, SHIFTJIS_CHARSET, clWindowText, {}};
    F.PixelsPerInch = 96;
    // "バージョン情報" drops down "パージョン情報".
    F.Menu = TMainMenuLayout{
        "MainMenu",
        {TMenuItemLayout{"Help1",
                         "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x8f\xee\x95\xf1",
                         {},
                         {TMenuItemLayout{"About1",
                                          "\x83\x70\x81\x5b\x83\x57\x83\x87\x83\x93\x8f\xee\x95\xf1",
                                          Handler<&TFormMain::About1Click>,
                                          {}}}},
         // "表示" drops down the checkable "常に手前に表示".
         TMenuItemLayout{"View1",
                         "\x95\x5c\x8e\xa6",
                         {},
                         {TMenuItemLayout{"StayOnTop1",
                                          "\x8f\xed\x82\xc9\x8e\xe8\x91\x4f\x82\xc9\x95\x5c\x8e\xa6",
                                          Handler<&TFormMain::StayOnTop1Click>,
                                          {},
                                          true}}}}};
    // Created, and drawn, in this order.
    const TFontLayout Terminal{"Terminal", 23, SHIFTJIS_CHARSET, clWindowText, {}};
    const auto Corner = [&](const char* Name, int32_t Left, int32_t Top, int32_t Width,
                            TAlignment Alignment, const char* Caption) {
        return TLabelLayout{.Name = Name, .Left = Left, .Top = Top, .Width = Width, .Height = 22,
                            .Alignment = Alignment, .AutoSize = true, .Layout = tlCenter,
                            .Caption = Caption, .Font = Terminal};
    };
    const auto Edge = [&](const char* Name, int32_t Top, const char* Caption) {
        return TLabelLayout{.Name = Name, .Left = 100, .Top = Top, .Width = 160, .Height = 26,
                            .Alignment = taCenter, .AutoSize = false, .Layout = tlTop,
                            .Caption = Caption, .Font = Terminal};
    };
    F.Labels = {
        Corner("Label1", 284, 80, 40, taRightJustify, "\x89\x45\x8f\xe3"),  // 右上
        Corner("Label2", 336, 160, 20, taRightJustify, "\x89\x45"),         // 右
        Corner("Label3", 284, 256, 40, taRightJustify, "\x89\x45\x89\xba"),  // 右下
        Edge("Label4", 320, "\x89\xba"),                                    // 下
        Corner("Label5", 40, 256, 40, taLeftJustify, "\x8d\xb6\x89\xba"),    // 左下
        Corner("Label6", 16, 160, 20, taLeftJustify, "\x8d\xb6"),           // 左
        Corner("Label7", 40, 80, 40, taLeftJustify, "\x8d\xb6\x8f\xe3"),     // 左上
        Edge("Label0", 16, "\x8f\xe3"),                                     // 上
    };
    // A long caption is drawn smaller or cut rather than over its neighbour.
    F.FitLabels = true;
    F.OnCreate = Handler<&TFormMain::FormCreate>;
    F.OnDestroy = Handler<&TFormMain::FormDestroy>;
    return F;
}

}  // namespace

const TFormLayout& MainFormLayout() {
    static const TFormLayout Layout = BuildMainFormLayout();
    return Layout;
}

TFormMain::TFormMain(TApplication& Application) : TForm(Application) {
    LoadLayout(MainFormLayout());
    Label1 = Field<TLabel>("Label1");
    Label2 = Field<TLabel>("Label2");
    Label3 = Field<TLabel>("Label3");
    Label4 = Field<TLabel>("Label4");
    Label5 = Field<TLabel>("Label5");
    Label6 = Field<TLabel>("Label6");
    Label7 = Field<TLabel>("Label7");
    Label0 = Field<TLabel>("Label0");
    DirectionLabels = {Label0, Label1, Label2, Label3, Label4, Label5, Label6, Label7};
    MainMenu = Field<TMainMenu>("MainMenu");
    Help1 = Field<TMenuItem>("Help1");
    About1 = Field<TMenuItem>("About1");
    View1 = Field<TMenuItem>("View1");
    StayOnTop1 = Field<TMenuItem>("StayOnTop1");
    // The window comes up as the user left it: in front or not.
    if (TSettingsStore* Store = Backend().Settings) {
        const bool OnTop = TSettings::Parse(Store->Load()).Flag(StayOnTopSetting);
        StayOnTop1->SetChecked(OnTop);
        if (OnTop) SetFormStyle(TFormStyle::fsStayOnTop);
    }
    Backend().Joystick.WatchPad([this](bool) { Invalidate(); });
    // Button 2 needs a window to bring back: the one the user last worked
    // in that is not ours.
    Backend().Foreground.WatchForeground([this](THandle Window) { TargetWindow = Window; });
}

TFormMain::~TFormMain() {
    Backend().Joystick.WatchPad({});
    Backend().Foreground.WatchForeground({});
}

void TFormMain::FormCreate(TComponent* /*Sender*/) {
    // Each failure keeps its own message first and says below it what is
    // known: the file's full path, the place and reason, the way out.
    TFileReader& Files = Backend().Files;
    TStringList Lines;  // a local: released whichever step fails
    std::string Bytes;
    try {
        Bytes = Files.ReadFileDenyWrite(KeyTableFileName);
    } catch (Exception& E) {
        E.SetDetail("Tried: " + Files.FullPath(KeyTableFileName));
        throw;
    }
    Lines.SetText(Bytes);  // as LoadFromFile does; the bytes are looked at below
    const std::string Encoding = ForeignEncoding(Bytes);
    Bytes = {};
    const std::string Text = Lines.Text();
    if (Text.empty()) {
        Exception E{std::string(KeyTableEmptyText)};
        std::string Detail = Files.FullPath(KeyTableFileName) + " holds no text";
        Detail += Encoding.empty() ? std::string(" (it is empty, or its first byte is NUL).")
                                   : ".\n" + ForeignEncodingReason(Encoding);
        E.SetDetail(std::move(Detail));
        throw E;
    }
    // A table in another encoding that fails anyway keeps its own message;
    // one that builds (empty roots, its tag names unseen) is refused here.
    TKeyTableTrace Trace;
    std::unique_ptr<TKeyToString> Table;
    try {
        Table = std::make_unique<TKeyToString>(Text, &Trace);
    } catch (Exception& E) {
        std::string Detail = DescribeFailure(Files.FullPath(KeyTableFileName), Text, Trace);
        if (!Encoding.empty()) Detail += "\n" + ForeignEncodingReason(Encoding);
        E.SetDetail(std::move(Detail));
        throw;
    }
    if (!Encoding.empty()) {
        Exception E{Files.FullPath(KeyTableFileName) + ": not a key table"};
        E.SetDetail(ForeignEncodingReason(Encoding));
        throw E;
    }
    KeyTable = std::move(Table);
    Backend().Joystick.JoySetCapture(Handle(), JOYSTICKID1, JoyCapturePeriod, true);
}

void TFormMain::FormDestroy(TComponent* /*Sender*/) {
    // The capture goes first: no joystick message may find the table gone.
    Backend().Joystick.JoyReleaseCapture(JOYSTICKID1);
    KeyTable.reset();
}

void TFormMain::WndProc(TMessage& Message) {
    // Without a table nothing was captured, but any process can post these
    // numbers: they then get the default handling only.
    if (KeyTable && (Message.Msg == MM_JOY1MOVE || Message.Msg == MM_JOY1BUTTONDOWN)) {
        // The framework's guard, and one step more: the box took the
        // foreground from the window the keystrokes were going to, which
        // gets it back, so that the next commit types there again.
        // A message handled while a box is open (the box's loop goes on
        // dispatching) leaves the foreground to the box still open.
        ++FJoyDepth;
        const bool Done = Application().Guard([&] {
            if (Message.Msg == MM_JOY1MOVE)
                JoyMove(Message);
            else
                JoyButtonDown(Message);
        });
        --FJoyDepth;
        if (!Done) {
            if (TargetWindow != 0 && FJoyDepth == 0)
                Backend().Foreground.SetForegroundWindow(TargetWindow);
            return;  // not handed on, as after any handling that raised
        }
    }
    TForm::WndProc(Message);
}

void TFormMain::About1Click(TComponent* /*Sender*/) {
    if (FormAbout) FormAbout->Show();
}

void TFormMain::StayOnTop1Click(TComponent* /*Sender*/) {
    // The item turned its mark over itself (AutoCheck).
    const bool OnTop = StayOnTop1->Checked();
    SetFormStyle(OnTop ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
    if (TSettingsStore* Store = Backend().Settings) {
        // The other settings of the file stay as they are.
        TSettings Settings = TSettings::Parse(Store->Load());
        Settings.SetFlag(StayOnTopSetting, OnTop);
        // Not kept (no profile, a full disk): it holds until the program ends.
        Store->Save(Settings.Text());
    }
}

TFontData TFormMain::PadNoticeFont() {
    TFontData Font = this->Font().Data();
    Font.Color = clGrayText;
    return Font;
}

TRect TFormMain::PadNotice() {
    // Without a table nothing was captured: there is no pad to miss.
    if (!KeyTable || Backend().Joystick.PadOpen() || !HandleAllocated()) return {};
    std::vector<TRect> Taken;
    for (const TLabel* Label : Labels()) Taken.push_back(Label->BoundsRect());
    return PadNoticeBox(Windows(), PadNoticeFont(), Windows().ClientSize(Handle()), Taken);
}

void TFormMain::Paint(TCanvas& Canvas) {
    TForm::Paint(Canvas);
    Application().Guard([&] {
        const TRect Box = PadNotice();
        if (!Box.IsEmpty()) Canvas.DrawTextRun(Box.Left, Box.Top, NoPadText, PadNoticeFont(), Box);
    });
}

std::vector<TAccessibleLabel> TFormMain::AccessibleLabels() {
    std::vector<TAccessibleLabel> Labels = TForm::AccessibleLabels();
    try {
        if (const TRect Box = PadNotice(); !Box.IsEmpty())
            Labels.push_back(TAccessibleLabel{std::string(NoPadText), Box, {}});
    } catch (const std::exception&) {
        // Asked from outside: the labels alone rather than an error box.
    }
    return Labels;
}

void TFormMain::ShowCaptions(const TLinkNode& Node) {
    for (size_t I = 0; I < DirectionLabels.size(); ++I)
        DirectionLabels[I]->SetCaption(Node.GetIdentifier(static_cast<int32_t>(I)));
}

// Moving the stick only selects and previews; the step itself is taken by Commit when button 1 is
// pressed.
void TFormMain::JoyMove(const TMessage& Message) {
    KeyTable->SetDirection(JoyDirection(Message));
    // The previous mark is taken off all labels first, since the direction may have changed or
    // returned to the centre.
    for (TLabel* Label : DirectionLabels) {
        TFont& Font = Label->Font();
        Font.SetStyle(Font.Style() - Emphasis);
    }
    const TLinkNode* Node;
    // At the centre, or where the direction leads to a root, the current menu stays on show. With
    // X 0xFFFF and Y 0x8000 the direction is 2, so if its target is a root, Label2 is emphasised.
    if (KeyTable->Direction == -1 || KeyTable->TargetIsRoot()) {
        Node = KeyTable->Current();
        // Direction is -1 at the centre, which must not be used as an index.
        if (KeyTable->Direction != -1) {
            TFont& Font = DirectionLabels[static_cast<size_t>(KeyTable->Direction)]->Font();
            Font.SetStyle(Font.Style() + Emphasis);
        }
    } else {
        // The direction enters a sub-menu: preview it, nothing emphasised.
        Node = KeyTable->Target();
    }
    ShowCaptions(*Node);
}

void TFormMain::JoyButtonDown(const TMessage& Message) {
    const TJoyState Pad = DecodeJoyMessage(Message);
    // The flags are the buttons held, not the one pressed: one action per
    // message, button 1 first.
    if (Pad.Button1) {
        KeyTable->Commit();
        ShowCaptions(*KeyTable->Current());
    } else if (Pad.Button2) {
        Backend().Foreground.SetForegroundWindow(TargetWindow);
    } else if (Pad.Button3) {
        SendKey(VK_KANJI, false, false, false, false);
    }
}

}  // namespace kivrel
