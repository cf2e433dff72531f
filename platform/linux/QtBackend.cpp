#include "QtBackend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BuiltinLayouts.h"
#include "Cp932.h"
#include "PosixHandles.h"
#include "QtAccessible.h"
#include "SdlJoystick.h"
#include "SysUtils.h"
#include "UinputKeyboard.h"
#include "X11Desktop.h"
#include "XTestKeyboard.h"

static void InitKivrelResources() { Q_INIT_RESOURCE(kivrel); }

namespace kivrel {

namespace {

constexpr uint32_t JOYERR_PARMS = 165;
constexpr uint32_t JOYERR_NOCANDO = 166;
constexpr uint32_t JOYERR_UNPLUGGED = 167;
// With no pad open the timer only looks for one being plugged in, at a pace
// that costs next to nothing while Kivrel waits.
constexpr int HotplugPollMs = 500;

QString Q(std::string_view Cp932) { return QString::fromStdString(Cp932ToUtf8(Cp932)); }

// ---- Fonts -------------------------------------------------------------

// The Windows faces of the layouts and what stands in for them here.
QString FamilyFor(const QString& Face) {
    static const struct { const char* Windows; const char* Here; } Faces[] = {
        {"ＭＳ Ｐゴシック", "Noto Sans CJK JP"},
        {"ＭＳ ゴシック", "Noto Sans Mono CJK JP"},
        {"MS UI Gothic", "Noto Sans CJK JP"},
        {"Terminal", "Noto Sans Mono CJK JP"},
        {"Times New Roman", "Liberation Serif"},
    };
    for (const auto& F : Faces)
        if (Face == QString::fromUtf8(F.Windows)) return QString::fromUtf8(F.Here);
    return Face;
}

}  // namespace

const TQtFont& TQtBackend::ResolveFont(const TFontData& Data) {
    const auto Key = std::make_tuple(Data.Name, Data.Height, Data.Style.Bits());
    const auto It = FFonts.find(Key);
    if (It != FFonts.end()) return It->second;

    const QString Face = Q(Data.Name);
    const QString Family = FamilyFor(Face);
    QFont F;
    // The mapped face first, then the name itself for fontconfig, then a
    // face that has every Japanese glyph.
    F.setFamilies({Family, Face, QStringLiteral("Noto Sans CJK JP")});
    F.setPixelSize(std::max(1, Data.Height));
    F.setBold(Data.Style.Contains(TFontStyle::fsBold));
    F.setItalic(Data.Style.Contains(TFontStyle::fsItalic));
    // The underline is drawn by TextOut, within the line's cell.
    F.setStrikeOut(Data.Style.Contains(TFontStyle::fsStrikeOut));
    F.setStyleStrategy(QFont::PreferAntialias);

    TQtFont R;
    R.Font = F;
    const QFontMetrics M(F);
    R.AverageWidth = M.averageCharWidth();
    if (QFontInfo(F).family().contains(QLatin1String("CJK"))) {
        // The ideographic em box: 0.88 em above the baseline, 0.12 below,
        // where the Windows Japanese faces put ascent and descent. The
        // face's own line box is almost half as high again.
        const int Em = F.pixelSize();
        R.Ascent = static_cast<int>(std::lround(Em * 0.88));
        R.Descent = Em - R.Ascent;
    } else {
        R.Ascent = M.ascent();
        R.Descent = M.descent();
    }
    return FFonts.emplace(Key, R).first->second;
}

namespace {

// ---- Colours -----------------------------------------------------------

QColor ResolveColor(TColor Color) {
    if (!IsSystemColor(Color))
        return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
    const QPalette P = QApplication::palette();
    switch (SystemColorIndex(Color)) {
    case 5: return P.color(QPalette::Base);              // COLOR_WINDOW
    case 8: return P.color(QPalette::WindowText);        // COLOR_WINDOWTEXT
    case 13: return P.color(QPalette::Highlight);        // COLOR_HIGHLIGHT
    case 14: return P.color(QPalette::HighlightedText);  // COLOR_HIGHLIGHTTEXT
    case 15: return P.color(QPalette::Window);           // COLOR_BTNFACE
    case 16: return P.color(QPalette::Mid);              // COLOR_BTNSHADOW
    case 17: return P.color(QPalette::PlaceholderText);  // COLOR_GRAYTEXT
    case 18: return P.color(QPalette::ButtonText);       // COLOR_BTNTEXT
    default: return P.color(QPalette::Window);
    }
}

class TQtCanvas : public TCanvas {
public:
    TQtCanvas(QPainter& Painter, TQtBackend& Backend) : FPainter(Painter), FBackend(Backend) {}
    void FillRect(const TRect& R, TColor Color) override {
        FPainter.fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), ResolveColor(Color));
    }
    void TextOut(int32_t X, int32_t Y, std::string_view Text, const TFontData& Font,
                 const TRect& Clip) override {
        if (Text.empty() || Clip.IsEmpty()) return;
        const TQtFont& F = FBackend.ResolveFont(Font);
        FPainter.save();
        FPainter.setClipRect(QRect(Clip.Left, Clip.Top, Clip.Width(), Clip.Height()));
        const QString S = Q(Text);
        const QColor Color = ResolveColor(Font.Color);
        FPainter.setFont(F.Font);
        FPainter.setPen(Color);
        FPainter.drawText(QPointF(X, Y + F.Ascent), S);
        if (Font.Style.Contains(TFontStyle::fsUnderline)) {
            // Drawn here, inside the line's cell: the CJK faces put their
            // own underline below the cell, where the clip would cut it.
            const QFontMetrics M(F.Font);
            const int Thickness = std::max(1, M.lineWidth());
            const int Offset = std::min(M.underlinePos(), F.Descent - Thickness);
            FPainter.fillRect(X, Y + F.Ascent + std::max(1, Offset), M.horizontalAdvance(S),
                              Thickness, Color);
        }
        FPainter.restore();
    }

private:
    QPainter& FPainter;
    TQtBackend& FBackend;
};

// Counts the calls into a sink that are running, so that a window the
// framework destroys from inside one of them outlives the call.
struct TSinkCall {
    explicit TSinkCall(int& Depth) : FDepth(Depth) { ++FDepth; }
    ~TSinkCall() { --FDepth; }
    int& FDepth;
};

// Keystrokes nowhere; the lookup from the system's built-in layout, so
// that a key table still loads.
class TNoKeyboard : public TKeyboardSystem {
public:
    int16_t VkKeyScan(char Ch) override { return BuiltinVkKeyScan(SystemBuiltinLayout(), Ch); }
    void KeybdEvent(uint8_t, uint8_t, uint32_t, uintptr_t) override {}
};

}  // namespace

// ---- Windows -----------------------------------------------------------

// The client area; its labels are accessible (QtAccessible.h).
class TQtClient : public QWidget, public TLabelSource {
public:
    TQtClient(QWidget* Parent, TQtBackend& Backend, TNativeWindowSink*& Sink, int& Depth)
        : QWidget(Parent), FBackend(Backend), FSink(Sink), FDepth(Depth) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    std::optional<std::vector<TAccessibleLabel>> AccessibleLabels() const override {
        if (FSink == nullptr) return std::nullopt;
        return FSink->AccessibleLabels();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (FSink == nullptr) return;
        QPainter P(this);
        TQtCanvas Canvas(P, FBackend);
        TSinkCall Call(FDepth);
        FSink->Paint(Canvas);
    }

private:
    TQtBackend& FBackend;
    TNativeWindowSink*& FSink;
    int& FDepth;
};

class TQtWindow : public QWidget {
public:
    TQtWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink, TQtBackend& Backend)
        : FSink(&Sink) {
        setWindowTitle(Q(Spec.Caption));
        setAttribute(Qt::WA_QuitOnClose, false);  // the framework ends the program
        if (!Spec.Menu.empty()) {
            FMenuBar = new QMenuBar(this);
            // The menu belongs to the window on every desktop, not to a
            // global menu bar.
            FMenuBar->setNativeMenuBar(false);
            for (const TMenuSpec& Item : Spec.Menu) AddItem(FMenuBar, nullptr, Item);
        }
        FClient = new TQtClient(this, Backend, FSink, Depth);
        QPalette P = palette();
        P.setColor(QPalette::Window, ResolveColor(Spec.Color));
        setPalette(P);
        setAutoFillBackground(true);
    }

    TNativeWindowSink* Sink() const noexcept { return FSink; }
    void Detach() noexcept { FSink = nullptr; }
    QSize Frame() const { return frameGeometry().size() - geometry().size(); }
    // Outer bounds as the framework asked for them, the frame taken as it
    // is known now; once the window manager's real frame shows up, the
    // size is corrected to match.
    void SetOuterBounds(const TRect& B, bool Move) {
        FOuter = QSize(B.Width(), B.Height());
        FFrameUsed = Frame();
        if (Move) move(B.Left, B.Top);  // a top-level window's position is its frame's
        resize(std::max(1, B.Width() - FFrameUsed.width()),
               std::max(1, B.Height() - FFrameUsed.height()));
    }
    QWidget* Client() const noexcept { return FClient; }
    int MenuHeight() const { return FMenuBar ? FMenuBar->sizeHint().height() : 0; }
    int Depth = 0;

protected:
    bool event(QEvent* E) override {
        const bool R = QWidget::event(E);
        if (!FFrameSettled && isVisible() && FOuter.isValid() && Frame() != FFrameUsed) {
            FFrameSettled = true;
            FFrameUsed = Frame();
            resize(std::max(1, FOuter.width() - FFrameUsed.width()),
                   std::max(1, FOuter.height() - FFrameUsed.height()));
        }
        return R;
    }
    void resizeEvent(QResizeEvent*) override {
        const int M = MenuHeight();
        if (FMenuBar) FMenuBar->setGeometry(0, 0, width(), M);
        FClient->setGeometry(0, M, width(), std::max(0, height() - M));
    }
    void closeEvent(QCloseEvent* E) override {
        E->ignore();
        if (FSink == nullptr) return;
        TSinkCall Call(Depth);
        FSink->CloseRequested();
    }

private:
    void AddItem(QMenuBar* Bar, QMenu* Menu, const TMenuSpec& Item) {
        if (!Item.Items.empty()) {
            QMenu* Sub = Bar ? Bar->addMenu(Q(Item.Caption)) : Menu->addMenu(Q(Item.Caption));
            for (const TMenuSpec& Child : Item.Items) AddItem(nullptr, Sub, Child);
            return;
        }
        QAction* A = Bar ? Bar->addAction(Q(Item.Caption)) : Menu->addAction(Q(Item.Caption));
        const uint32_t Id = Item.CommandId;
        QObject::connect(A, &QAction::triggered, this, [this, Id] {
            if (FSink == nullptr) return;
            TSinkCall Call(Depth);
            FSink->MenuCommand(Id);
        });
    }

    TNativeWindowSink* FSink;
    QSize FOuter;
    QSize FFrameUsed;
    bool FFrameSettled = false;
    QMenuBar* FMenuBar = nullptr;
    TQtClient* FClient = nullptr;
};

// ---- The backend -------------------------------------------------------

TQtBackend::TQtBackend(TKeyboardSystem* Keyboard) {
    InitKivrelResources();
    InstallLabelAccessibility();
    QGuiApplication::setDesktopFileName(QStringLiteral("kivrel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kivrel/kivrel.png")));
    // The program ends when the framework says so (its main window closed,
    // a signal), never because Qt finds no window of its own left: an error
    // box opened while another program has the focus is such a window, and
    // closing it would end the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    FDesktop = TX11Desktop::Open(nullptr);

    if (Keyboard != nullptr) {
        FExternalKeyboard = Keyboard;
        FHasKeyboard = true;
        return;
    }
    // On a Wayland desktop XTest would reach only the X programs; the
    // kernel's input layer reaches all. On X11 XTest needs no rights. Kivrel
    // itself may be shown through XWayland: the session decides.
    const bool Wayland = QGuiApplication::platformName() == QLatin1String("wayland") ||
                         std::getenv("WAYLAND_DISPLAY") != nullptr;
    std::string XWhy, UWhy;
    const auto TryUinput = [&] {
        if (!FUinput) FUinput = TUinputKeyboard::Open("/dev/uinput", SystemBuiltinLayout(), UWhy);
        return FUinput != nullptr;
    };
    const auto TryXTest = [&] {
        if (!FXTest) FXTest = TXTestKeyboard::Open(nullptr, XWhy);
        return FXTest != nullptr;
    };
    FHasKeyboard = Wayland ? (TryUinput() || TryXTest()) : (TryXTest() || TryUinput());
    if (!FHasKeyboard) {
        FNoKeyboard = std::make_unique<TNoKeyboard>();
        FKeyboardProblem = Utf8ToCp932("キー入力を送る先がありません。X: " + XWhy +
                                       "。/dev/uinput: " + UWhy);
    }
    // What the user should know about the uinput path goes to stderr; the
    // error box is only for having no path at all.
    if (Wayland && !FUinput)
        std::fprintf(stderr, "kivrel: %s%s\n", UWhy.c_str(),
                     FXTest ? "; typing through XTest reaches X programs only" : "");
    if (FUinput && !FExternalKeyboard && !FXTest && !FUinput->HasKanjiKey())
        std::fputs("kivrel: the keyboard layout has no Zenkaku_Hankaku key; button 3 presses the "
                   "Hankaku/Zenkaku key, which it leaves without a symbol\n",
                   stderr);
    if (FXTest) {
        // A keymap change (setxkbmap, a desktop's layout switch) is followed
        // when the display reports it, not only at the next keystroke.
        FKeymapWatch = new QSocketNotifier(FXTest->ConnectionFd(), QSocketNotifier::Read, this);
        connect(FKeymapWatch, &QSocketNotifier::activated, this,
                [this] { FXTest->FollowKeymap(); });
    }
}

TQtBackend::~TQtBackend() {
    // The notifiers go before the descriptors they watch.
    delete FJoyNotifier;
    delete FDesktopNotifier;
    delete FKeymapWatch;
    ReleaseKeys();
    for (auto& [Handle, W] : FWindows)
        if (W) {
            W->Detach();
            delete W.data();
        }
}

void TQtBackend::ReleaseKeys() noexcept {
    if (FXTest) FXTest->ReleaseAll();
    if (FUinput) FUinput->ReleaseAll();
}

TKeyboardSystem& TQtBackend::Keyboard() {
    if (FExternalKeyboard) return *FExternalKeyboard;
    if (FXTest) return *FXTest;
    if (FUinput) return *FUinput;
    return *FNoKeyboard;
}

TQtWindow* TQtBackend::Find(THandle Window) const {
    const auto It = FWindows.find(Window);
    return It == FWindows.end() ? nullptr : It->second.data();
}

QWidget* TQtBackend::Widget(THandle Window) const { return Find(Window); }

THandle TQtBackend::CreateNativeWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink) {
    auto* W = new TQtWindow(Spec, Sink, *this);
    const THandle Handle = reinterpret_cast<THandle>(W);
    FWindows[Handle] = W;
    if (Find(FMainWindow) == nullptr) FMainWindow = Handle;
    W->SetOuterBounds(Spec.Bounds, !Spec.DefaultPosition);
    return Handle;
}

void TQtBackend::DestroyNativeWindow(THandle Window) {
    TQtWindow* W = Find(Window);
    FWindows.erase(Window);
    if (W == nullptr) return;
    W->Detach();
    W->hide();
    if (W->Depth > 0)
        W->deleteLater();  // the framework is inside one of its calls
    else
        delete W;
}

void TQtBackend::ShowWindow(THandle Window, TShowState State) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return;
    switch (State) {
    case TShowState::Maximized: W->showMaximized(); break;
    case TShowState::Minimized: W->showMinimized(); break;
    case TShowState::Normal:
        W->showNormal();
        W->raise();
        W->activateWindow();
        break;
    }
}

void TQtBackend::HideWindow(THandle Window) {
    if (TQtWindow* W = Find(Window)) W->hide();
}

bool TQtBackend::IsWindowVisible(THandle Window) {
    TQtWindow* W = Find(Window);
    return W != nullptr && W->isVisible();
}

void TQtBackend::BringToFront(THandle Window) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return;
    if (W->isMinimized()) W->showNormal();
    W->raise();
    W->activateWindow();
}

TRect TQtBackend::WindowBounds(THandle Window) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return {};
    const QRect F = W->frameGeometry();
    return Bounds(F.x(), F.y(), F.width(), F.height());
}

void TQtBackend::SetWindowBounds(THandle Window, const TRect& B) {
    if (TQtWindow* W = Find(Window)) W->SetOuterBounds(B, true);
}

TSize TQtBackend::ClientSize(THandle Window) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return {};
    return TSize{W->width(), std::max(0, W->height() - W->MenuHeight())};
}

void TQtBackend::SetCaption(THandle Window, std::string_view Caption) {
    if (TQtWindow* W = Find(Window)) W->setWindowTitle(Q(Caption));
}

void TQtBackend::Invalidate(THandle Window, const TRect& R) {
    if (TQtWindow* W = Find(Window)) W->Client()->update(R.Left, R.Top, R.Width(), R.Height());
}

void TQtBackend::DefaultHandler(THandle, TMessage& Message) { Message.Result = 0; }

TTextMetrics TQtBackend::TextMetrics(const TFontData& Font) {
    const TQtFont& F = ResolveFont(Font);
    return TTextMetrics{F.Ascent + F.Descent, std::max(1, F.AverageWidth)};
}

int32_t TQtBackend::TextWidth(const TFontData& Font, std::string_view Text) {
    if (Text.empty()) return 0;
    return QFontMetrics(ResolveFont(Font).Font).horizontalAdvance(Q(Text));
}

TSize TQtBackend::ScreenSize() {
    const QScreen* S = QGuiApplication::primaryScreen();
    if (S == nullptr) return TSize{1024, 768};
    return TSize{S->geometry().width(), S->geometry().height()};
}

int32_t TQtBackend::ScreenPixelsPerInch() {
    // Qt's own pixels are 96 ppi pixels: it scales them to the screen.
    return 96;
}

void TQtBackend::ShowErrorBox(std::string_view Title, std::string_view Text) {
    // Owned by Kivrel's active window, else by its main window once shown:
    // the window manager then keeps the box above it, also while another
    // program has the focus. At start-up there is no window to own it.
    QWidget* Owner = QApplication::activeWindow();
    if (Owner == nullptr)
        if (QWidget* Main = Find(FMainWindow); Main != nullptr && Main->isVisible()) Owner = Main;
    QMessageBox Box(QMessageBox::Critical, Q(Title), Q(Text), QMessageBox::Ok, Owner);
    Box.exec();
}

TShowState TQtBackend::StartupShowState() { return TShowState::Normal; }

void TQtBackend::RunMessageLoop() {
    if (FQuit) return;
    QApplication::exec();
}

void TQtBackend::QuitMessageLoop() {
    FQuit = true;
    QCoreApplication::exit(0);
}

void TQtBackend::SetApplicationTitle(std::string_view Title) {
    QCoreApplication::setApplicationName(Q(Title));
}

std::string TQtBackend::ReadFileDenyWrite(std::string_view Path) {
    std::string Native = Cp932ToUtf8(Path);
    for (char& C : Native)
        if (C == '\\') C = '/';
    const TUniqueFd Fd(open(Native.c_str(), O_RDONLY | O_CLOEXEC));
    if (!Fd) throw EFOpenError(Path);
    struct stat St {};
    // Others cannot be kept from writing on this system; a write lock held
    // by another program at least refuses the file, as a share denial
    // would.
    struct flock Lock {};
    Lock.l_type = F_RDLCK;
    Lock.l_whence = SEEK_SET;
    if (fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) || fcntl(Fd.Get(), F_SETLK, &Lock) != 0)
        throw EFOpenError(Path);
    std::string Bytes;
    char Buffer[65536];
    for (;;) {
        const ssize_t N = read(Fd.Get(), Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) throw EFOpenError(Path);
        if (N == 0) break;
        Bytes.append(Buffer, static_cast<size_t>(N));
    }
    return Bytes;
}

// ---- Joystick ----------------------------------------------------------

uint32_t TQtBackend::JoySetCapture(THandle Window, uint32_t JoyId, uint32_t PeriodMs,
                                   bool Changed) {
    if (JoyId != 0 || Find(Window) == nullptr) return JOYERR_PARMS;
    if (!FJoystick) {
        try {
            FJoystick = std::make_unique<TSdlJoystick>();
        } catch (const Exception&) {
            return JOYERR_NOCANDO;
        }
    }
    ++FJoyGeneration;
    FJoyWindow = Window;
    const bool Opened = FJoystick->Capture(Changed);
    if (!FJoyTimer) {
        FJoyTimer = new QTimer(this);
        FJoyTimer->setTimerType(Qt::PreciseTimer);
        connect(FJoyTimer, &QTimer::timeout, this, &TQtBackend::PollJoystick);
    }
    FJoyPeriodMs = static_cast<int>(std::max<uint32_t>(PeriodMs, 10));
    FJoyTimer->stop();
    ScheduleJoystick(true);
    return Opened ? 0 : JOYERR_UNPLUGGED;
}

uint32_t TQtBackend::JoyReleaseCapture(uint32_t JoyId) {
    if (JoyId != 0) return JOYERR_PARMS;
    ++FJoyGeneration;
    FJoyWindow = 0;
    if (FJoyTimer) FJoyTimer->stop();
    // Before the pad's node is closed under it.
    delete FJoyNotifier;
    FJoyNotifier = nullptr;
    if (FJoystick) FJoystick->Release();
    return 0;
}

int TQtBackend::JoystickPollInterval() const noexcept {
    return FJoyTimer != nullptr && FJoyTimer->isActive() ? FJoyTimer->interval() : 0;
}

bool TQtBackend::JoystickAwaitsInput() const noexcept {
    return FJoyNotifier != nullptr && FJoyNotifier->isEnabled();
}

void TQtBackend::PollJoystick() {
    if (!FJoystick) return;
    ++FJoyPolls;
    // The node first: input that comes while SDL reads is then still
    // there for the next look, and wakes it if it is the notifier.
    const bool Input = FJoystick->TakeInput();
    const std::vector<TMessage> Messages = FJoystick->Poll();
    ScheduleJoystick(Input);
    // Delivered through the event queue, not from this timer call: a
    // message whose handling opens an error box must not stop the timer,
    // and the box's loop goes on delivering the next ones.
    for (const TMessage& M : Messages) {
        const uint64_t Generation = FJoyGeneration;
        const THandle Window = FJoyWindow;
        QMetaObject::invokeMethod(
            this,
            [this, Generation, Window, M] {
                if (Generation != FJoyGeneration) return;  // released since
                TQtWindow* W = Find(Window);
                if (W == nullptr || W->Sink() == nullptr) return;
                TMessage Message = M;
                TSinkCall Call(W->Depth);
                W->Sink()->DispatchMessage(Window, Message);
            },
            Qt::QueuedConnection);
    }
}

// A still pad reports nothing, so a whole period without input on its
// node means nothing changed: the next reading waits for the node. While
// the pad reports, or where no node tells, the period's timer reads it, so
// a moving stick is seen every period as the capture asks; with no pad
// open, a slow look for one.
void TQtBackend::ScheduleJoystick(bool Input) {
    const int Node = FJoystick->Opened() ? FJoystick->WakeFd() : -1;
    if (FJoyNotifier != nullptr && (Node < 0 || FJoyNotifier->socket() != Node)) {
        // Maybe from within its own signal: off now, gone later.
        FJoyNotifier->setEnabled(false);
        FJoyNotifier->deleteLater();
        FJoyNotifier = nullptr;
    }
    if (Node >= 0 && !Input) {
        FJoyTimer->stop();
        if (FJoyNotifier == nullptr) {
            FJoyNotifier = new QSocketNotifier(Node, QSocketNotifier::Read, this);
            connect(FJoyNotifier, &QSocketNotifier::activated, this, [this] {
                // The first input after a still spell is read at once.
                FJoyNotifier->setEnabled(false);
                PollJoystick();
            });
        }
        FJoyNotifier->setEnabled(true);
        return;
    }
    if (FJoyNotifier != nullptr) FJoyNotifier->setEnabled(false);
    const int Interval = FJoystick->Opened() ? FJoyPeriodMs : HotplugPollMs;
    if (FJoyTimer->interval() != Interval) FJoyTimer->setInterval(Interval);
    if (!FJoyTimer->isActive()) FJoyTimer->start();
}

// ---- Other windows -----------------------------------------------------

bool TQtBackend::IsOwnX11Window(uint64_t Window) const {
    for (const QWidget* W : QApplication::topLevelWidgets())
        if (W->testAttribute(Qt::WA_WState_Created) && W->internalWinId() == Window) return true;
    return false;
}

bool TQtBackend::SetForegroundWindow(THandle Window) {
    if (Window == 0) return false;
    if (Find(Window) != nullptr) {
        BringToFront(Window);
        return true;
    }
    if (FDesktop == nullptr) return false;
    const bool Done = FDesktop->Activate(Window);
    // Xlib may have read the watch's events while it waited for replies:
    // the socket no longer tells of them.
    QMetaObject::invokeMethod(this, &TQtBackend::DesktopEvents, Qt::QueuedConnection);
    return Done;
}

void TQtBackend::WatchForeground(std::function<void(THandle)> OnForeign) {
    FOnForeign = std::move(OnForeign);
    if (!FOnForeign || !FDesktop) return;
    if (FDesktopNotifier == nullptr) {
        FDesktop->WatchActiveWindow();
        FDesktopNotifier = new QSocketNotifier(FDesktop->Fd(), QSocketNotifier::Read, this);
        connect(FDesktopNotifier, &QSocketNotifier::activated, this, &TQtBackend::DesktopEvents);
    }
    FLastActive = 0;
    PollForeground();
    DesktopEvents();
}

// Asks X again only after an event that may have moved the activation;
// the asking itself may read further events, hence the loop.
void TQtBackend::DesktopEvents() {
    while (FDesktop->TakeEvents())
        if (FOnForeign) PollForeground();
}

void TQtBackend::PollForeground() {
    ++FForegroundQueries;
    const uint64_t Active = FDesktop->ActiveWindow();
    if (Active == FLastActive) return;
    FLastActive = Active;
    if (Active != 0 && !IsOwnX11Window(Active) && FOnForeign) FOnForeign(Active);
}

}  // namespace kivrel
