#include "tests/support/HeadlessBackend.h"

#include <fstream>
#include <iterator>

#include "base/SysUtils.h"
#include "ui/JoyInput.h"

namespace kivrel {

namespace {

class TRecordingCanvas : public TCanvas {
public:
    explicit TRecordingCanvas(std::vector<THeadlessDrawOp>& Ops) : FOps(Ops) {}

    void FillRect(const TRect& Rect, TColor Color) override {
        THeadlessDrawOp Op;
        Op.Kind = THeadlessDrawOp::TKind::Fill;
        Op.Rect = Rect;
        Op.Color = Color;
        FOps.push_back(std::move(Op));
    }

    void DrawTextRun(int32_t X, int32_t Y, std::string_view Text, const TFontData& Font,
                     const TRect& Clip) override {
        THeadlessDrawOp Op;
        Op.Kind = THeadlessDrawOp::TKind::Text;
        Op.Rect = Clip;
        Op.X = X;
        Op.Y = Y;
        Op.Text = Text;
        Op.Font = Font;
        FOps.push_back(std::move(Op));
    }

private:
    std::vector<THeadlessDrawOp>& FOps;
};

const TMenuSpec* FindMenu(const std::vector<TMenuSpec>& Items,
                          const std::vector<std::string>& Path, size_t Depth) {
    for (const auto& Item : Items) {
        if (Item.Caption != Path[Depth]) continue;
        if (Depth + 1 == Path.size()) return &Item;
        return FindMenu(Item.Items, Path, Depth + 1);
    }
    return nullptr;
}

}  // namespace

THeadlessBackend::THeadlessBackend() : FKeyboard(&Keys) {}

// ---- THeadlessWindows ----------------------------------------------------

const THeadlessWindow* THeadlessWindows::Window(THandle Handle) const {
    auto It = FWindows.find(Handle);
    return It == FWindows.end() ? nullptr : &It->second;
}

bool THeadlessWindows::IsLive(THandle Handle) const {
    const THeadlessWindow* W = Window(Handle);
    return W != nullptr && !W->Destroyed;
}

THeadlessWindow* THeadlessWindows::Live(THandle Handle) {
    auto It = FWindows.find(Handle);
    return (It == FWindows.end() || It->second.Destroyed) ? nullptr : &It->second;
}

std::vector<THandle> THeadlessWindows::Handles() const {
    std::vector<THandle> Result;
    for (const auto& [Handle, W] : FWindows) Result.push_back(Handle);
    return Result;  // handles grow with creation, so this is creation order
}

THandle THeadlessWindows::FindWindow(std::string_view Caption) const {
    for (const auto& [Handle, W] : FWindows)
        if (!W.Destroyed && W.Caption == Caption) return Handle;
    return 0;
}

void THeadlessWindows::PostMessage(THandle Window, const TMessage& Message) {
    FQueue.emplace_back(Window, Message);
}

bool THeadlessWindows::SendMessage(THandle Window, TMessage& Message) {
    auto* W = Live(Window);
    if (!W || !W->Sink) return false;
    W->Sink->HandleMessage(Window, Message);
    return true;
}

size_t THeadlessWindows::ProcessMessages() {
    size_t Count = 0;
    while (!FQueue.empty()) {
        auto [Window, Message] = FQueue.front();
        FQueue.pop_front();
        SendMessage(Window, Message);
        ++Count;
    }
    return Count;
}

bool THeadlessWindows::UserClose(THandle Window) {
    if (!Live(Window)) return false;
    PostMessage(Window, TMessage{WM_CLOSE, 0, 0, 0});
    return true;
}

bool THeadlessWindows::UserPickMenu(THandle Window, const std::vector<std::string>& Path) {
    auto* W = Live(Window);
    if (!W || Path.empty()) return false;
    const TMenuSpec* Item = FindMenu(W->Spec.Menu, Path, 0);
    if (!Item || !Item->Items.empty()) return false;
    PostMessage(Window, TMessage{WM_COMMAND, Item->CommandId & 0xFFFF, 0, 0});
    return true;
}

bool THeadlessWindows::UserMove(THandle Window, int32_t Left, int32_t Top) {
    auto* W = Live(Window);
    if (!W) return false;
    W->Bounds = Bounds(Left, Top, W->Bounds.Width(), W->Bounds.Height());
    return true;
}

std::vector<THeadlessDrawOp> THeadlessWindows::Paint(THandle Window) {
    std::vector<THeadlessDrawOp> Ops;
    auto* W = Live(Window);
    if (!W || !W->Sink) return Ops;
    TRecordingCanvas Canvas(Ops);
    W->Sink->Paint(Canvas);
    return Ops;
}

THandle THeadlessWindows::CreateNativeWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink) {
    const THandle Handle = FNextHandle;
    FNextHandle += 0x10;
    THeadlessWindow W;
    W.Handle = Handle;
    W.Spec = Spec;
    W.Caption = Spec.Caption;
    W.StayOnTop = Spec.StayOnTop;
    W.Bounds = Spec.Bounds;
    if (Spec.DefaultPosition)
        W.Bounds = Bounds(DefaultPlace.X, DefaultPlace.Y, Spec.Bounds.Width(), Spec.Bounds.Height());
    W.Sink = &Sink;
    FWindows.emplace(Handle, std::move(W));
    return Handle;
}

void THeadlessWindows::DestroyNativeWindow(THandle Window) {
    auto* W = Live(Window);
    if (!W) return;
    TMessage Destroy{WM_DESTROY, 0, 0, 0};
    if (W->Sink) W->Sink->HandleMessage(Window, Destroy);
    W = Live(Window);
    if (!W) return;
    W->Destroyed = true;
    W->Visible = false;
    W->Sink = nullptr;
    // Whatever was still queued for it is dropped, as with a real window.
    std::erase_if(FQueue, [Window](const auto& Entry) { return Entry.first == Window; });
}

void THeadlessWindows::ShowWindow(THandle Window, TShowState State) {
    if (auto* W = Live(Window)) {
        W->Visible = true;
        W->State = State;
    }
}

void THeadlessWindows::HideWindow(THandle Window) {
    if (auto* W = Live(Window)) W->Visible = false;
}

bool THeadlessWindows::IsWindowVisible(THandle Window) {
    auto* W = Live(Window);
    return W && W->Visible;
}

bool THeadlessWindows::IsOwnWindow(THandle Window) { return IsLive(Window); }

void THeadlessWindows::BringToFront(THandle Window) {
    if (auto* W = Live(Window)) ++W->FrontCount;
}

TRect THeadlessWindows::WindowBounds(THandle Window) {
    auto* W = Live(Window);
    return W ? W->Bounds : TRect{};
}

void THeadlessWindows::SetWindowBounds(THandle Window, const TRect& Rect) {
    if (auto* W = Live(Window)) W->Bounds = Rect;
}

TSize THeadlessWindows::ClientSize(THandle Window) {
    auto* W = Live(Window);
    if (!W) return {};
    const int32_t Top = TitleHeight + (W->Spec.Menu.empty() ? 0 : MenuHeight);
    return TSize{std::max(0, W->Bounds.Width() - 2 * FrameWidth),
                 std::max(0, W->Bounds.Height() - 2 * FrameWidth - Top)};
}

void THeadlessWindows::SetCaption(THandle Window, std::string_view Caption) {
    if (auto* W = Live(Window)) W->Caption = Caption;
}

void THeadlessWindows::Invalidate(THandle Window, const TRect& Rect) {
    if (auto* W = Live(Window)) W->Invalidated.push_back(Rect);
}

void THeadlessWindows::SetStayOnTop(THandle Window, bool StayOnTop) {
    if (auto* W = Live(Window)) W->StayOnTop = StayOnTop;
}

void THeadlessWindows::SetMenuItemChecked(THandle Window, uint32_t CommandId, bool Checked) {
    if (auto* W = Live(Window)) W->Checked[CommandId] = Checked;
}

void THeadlessWindows::DefaultHandler(THandle Window, TMessage& Message) {
    DefaultHandled.emplace_back(Window, Message);
    Message.Result = 0;
    auto* W = Live(Window);
    if (!W || !W->Sink) return;
    switch (Message.Msg) {
        case WM_CLOSE:
            W->Sink->CloseRequested();
            break;
        case WM_COMMAND:
            W->Sink->MenuCommand(static_cast<uint32_t>(Message.WParam & 0xFFFF));
            break;
        case WM_PAINT: {
            std::vector<THeadlessDrawOp> Ops;
            TRecordingCanvas Canvas(Ops);
            W->Sink->Paint(Canvas);
            if (auto* Still = Live(Window)) Still->LastPaint = std::move(Ops);
            break;
        }
        default:
            break;
    }
}

TTextMetrics THeadlessWindows::TextMetrics(const TFontData& Font) {
    const int32_t Cell = (Font.Height + 1) / 2;
    return TTextMetrics{Font.Height, Cell};
}

int32_t THeadlessWindows::TextWidth(const TFontData& Font, std::string_view Text) {
    const int32_t Cell = (Font.Height + 1) / 2;
    int32_t Width = 0;
    for (size_t I = 0; I < Text.size();) {
        const size_t Bytes = CharWidth(Text, I);
        Width += static_cast<int32_t>(Bytes) * Cell;  // a double-byte character takes two cells
        I += Bytes;
    }
    return Width;
}

void THeadlessWindows::ShowErrorBox(std::string_view Title, std::string_view Text) {
    ErrorBoxes.push_back(TErrorBox{std::string(Title), std::string(Text)});
    if (OnErrorBox) OnErrorBox(Title, Text);
}

void THeadlessWindows::RunMessageLoop() {
    while (!FQuit) {
        if (FQueue.empty()) {
            if (OnIdle) OnIdle();
            if (FQueue.empty() && !FQuit) {
                LoopRanDry = true;
                return;
            }
            continue;
        }
        auto [Window, Message] = FQueue.front();
        FQueue.pop_front();
        SendMessage(Window, Message);
    }
}

// ---- THeadlessJoystick ---------------------------------------------------

uint32_t THeadlessJoystick::JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                         bool Changed) {
    const THeadlessJoyCapture Taken{Window, JoyId, PeriodMs, Changed};
    Captures.push_back(Taken);
    if (CaptureResult == 0) FCapture = Taken;
    ReportPad(CaptureResult == 0);
    return CaptureResult;
}

uint32_t THeadlessJoystick::JoyReleaseCapture(uint32_t JoyId) {
    if (OnRelease) OnRelease(JoyId);
    Releases.push_back(JoyId);
    if (FCapture && FCapture->JoyId == JoyId) FCapture.reset();
    ReportPad(false);
    return 0;
}

bool THeadlessJoystick::Move(uint32_t X, uint32_t Y, uint32_t ButtonsHeld) {
    if (!FCapture) return false;
    FDelivery.DeliverJoystick(FCapture->Window,
                              TMessage{MM_JOY1MOVE, ButtonsHeld, JoyLParam(X, Y), 0});
    return true;
}

bool THeadlessJoystick::ButtonDown(uint32_t ButtonsHeld, uint32_t X, uint32_t Y) {
    if (!FCapture) return false;
    FDelivery.DeliverJoystick(FCapture->Window,
                              TMessage{MM_JOY1BUTTONDOWN, ButtonsHeld, JoyLParam(X, Y), 0});
    return true;
}

// ---- THeadlessSettings ---------------------------------------------------

bool THeadlessSettings::Save(std::string_view NewText) {
    if (!Writable) return false;
    Text = NewText;
    ++Saves;
    return true;
}

// ---- THeadlessForeground -------------------------------------------------

bool THeadlessForeground::SetForegroundWindow(THandle Window) {
    Requests.push_back(Window);
    return Window != 0;
}

void THeadlessForeground::WatchForeground(std::function<void(THandle)> OnForeign) {
    FWatcher = std::move(OnForeign);
}

void THeadlessForeground::ActivateForeignWindow(THandle Window) {
    if (FWatcher && !FWindows.IsLive(Window)) FWatcher(Window);
}

// ---- THeadlessFiles -------------------------------------------------------

std::string THeadlessFiles::ReadFileDenyWrite(std::string_view Path) {
    const std::string Key(Path);
    Read.push_back(Key);
    if (WriteLocked.count(Key)) throw EFOpenError(Path);
    if (auto It = Contents.find(Key); It != Contents.end()) return It->second;
    if (Directory) {
        std::string Relative = Key;
        for (auto& C : Relative)
            if (C == '\\') C = '/';
        std::ifstream In(*Directory / Relative, std::ios::binary);
        if (In) return std::string(std::istreambuf_iterator<char>(In), {});
    }
    throw EFOpenError(Path);
}

std::string THeadlessFiles::FullPath(std::string_view Path) {
    if (Path.starts_with(".\\")) Path.remove_prefix(2);
    return "C:\\Kivrel\\" + std::string(Path);
}

}  // namespace kivrel
