#include "platform/qt/QtWindows.h"

#include <QAccessible>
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
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/SysUtils.h"
#include "keyboard/BuiltinLayouts.h"
#include "platform/qt/Cp932.h"
#include "platform/qt/QtAccessible.h"

static void InitKivrelResources() { Q_INIT_RESOURCE(kivrel); }

namespace kivrel {

namespace {

QString FromCp932(std::string_view Cp932) { return QString::fromStdString(Cp932ToUtf8(Cp932)); }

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

const TQtFont& TQtWindows::ResolveFont(const TFontData& Data) {
    const auto Key = std::make_tuple(Data.Name, Data.Height, Data.Style.Bits());
    const auto It = FFonts.find(Key);
    if (It != FFonts.end()) return It->second;

    const QString Face = FromCp932(Data.Name);
    const QString Family = FamilyFor(Face);
    QFont F;
    // The mapped face first, then the name itself for fontconfig, then a
    // face that has every Japanese glyph.
    F.setFamilies({Family, Face, QStringLiteral("Noto Sans CJK JP")});
    F.setPixelSize(std::max(1, Data.Height));
    F.setBold(Data.Style.Contains(TFontStyle::fsBold));
    F.setItalic(Data.Style.Contains(TFontStyle::fsItalic));
    // The underline is drawn by DrawTextRun, within the line's cell.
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
    TQtCanvas(QPainter& Painter, TQtWindows& Backend) : FPainter(Painter), FBackend(Backend) {}
    void FillRect(const TRect& R, TColor Color) override {
        FPainter.fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), ResolveColor(Color));
    }
    void DrawTextRun(int32_t X, int32_t Y, std::string_view Text, const TFontData& Font,
                     const TRect& Clip) override {
        if (Text.empty() || Clip.IsEmpty()) return;
        const TQtFont& F = FBackend.ResolveFont(Font);
        FPainter.save();
        FPainter.setClipRect(QRect(Clip.Left, Clip.Top, Clip.Width(), Clip.Height()));
        const QString S = FromCp932(Text);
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
    TQtWindows& FBackend;
};

// Counts the calls into a sink that are running, so that a window the
// framework destroys from inside one of them outlives the call.
struct TSinkCall {
    explicit TSinkCall(int& Depth) : FDepth(Depth) { ++FDepth; }
    ~TSinkCall() { --FDepth; }
    int& FDepth;
};


}  // namespace

// ---- Windows -----------------------------------------------------------

// The client area; its labels are accessible (QtAccessible.h).
class TQtClient : public QWidget, public TLabelSource {
public:
    TQtClient(QWidget* Parent, TQtWindows& Backend, TNativeWindowSink*& Sink, int& Depth)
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
        if (FSink == nullptr) return;
        // With no reader there is no one to tell: the labels are not built
        // on each paint. A reader that comes later has read what it found,
        // so the first paint after that tells of every label.
        if (!QAccessible::isActive()) {
            FAnnounced.clear();
            FUntold = true;
            return;
        }
        std::vector<TAccessibleLabel> Labels = FSink->AccessibleLabels();
        if (std::exchange(FUntold, false)) FAnnounced.assign(Labels.size(), TAccessibleLabel{});
        AnnounceLabelChanges(this, FAnnounced, Labels);
        FAnnounced = std::move(Labels);
    }

private:
    TQtWindows& FBackend;
    TNativeWindowSink*& FSink;
    int& FDepth;
    std::vector<TAccessibleLabel> FAnnounced;  // the labels as the last paint found them
    bool FUntold = false;                      // a paint went by with no reader
};

class TQtWindow : public QWidget {
public:
    TQtWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink, TQtWindows& Backend)
        : FSink(&Sink) {
        setWindowTitle(FromCp932(Spec.Caption));
        setAttribute(Qt::WA_QuitOnClose, false);  // the framework ends the program
        // Before the window exists, the flag goes with its first mapping.
        if (Spec.StayOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);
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
    QAction* Action(uint32_t Id) const {
        const auto It = FActions.find(Id);
        return It == FActions.end() ? nullptr : It->second;
    }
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
            QMenu* Sub = Bar ? Bar->addMenu(FromCp932(Item.Caption)) : Menu->addMenu(FromCp932(Item.Caption));
            for (const TMenuSpec& Child : Item.Items) AddItem(nullptr, Sub, Child);
            return;
        }
        QAction* A = Bar ? Bar->addAction(FromCp932(Item.Caption)) : Menu->addAction(FromCp932(Item.Caption));
        const uint32_t Id = Item.CommandId;
        FActions[Id] = A;
        // Qt turns the mark over at the pick; the framework then sets it
        // to what it decided.
        A->setCheckable(Item.Checkable);
        A->setChecked(Item.Checked);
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
    std::map<uint32_t, QAction*> FActions;  // the items' actions, by command id
};

// ---- The window system -------------------------------------------------

TQtWindows::TQtWindows() {
    InitKivrelResources();
    InstallLabelAccessibility();
    QGuiApplication::setDesktopFileName(QStringLiteral("kivrel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kivrel/kivrel.png")));
    // The program ends when the framework says so (its main window closed,
    // a signal), never because Qt finds no window of its own left: an error
    // box opened while another program has the focus is such a window, and
    // closing it would end the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

TQtWindows::~TQtWindows() {
    for (auto& [Handle, W] : FWindows)
        if (W) {
            W->Detach();
            delete W.data();
        }
}

TQtWindow* TQtWindows::Find(THandle Window) const {
    const auto It = FWindows.find(Window);
    return It == FWindows.end() ? nullptr : It->second.data();
}

QWidget* TQtWindows::Widget(THandle Window) const { return Find(Window); }

THandle TQtWindows::CreateNativeWindow(const TWindowSpec& Spec, TNativeWindowSink& Sink) {
    auto* W = new TQtWindow(Spec, Sink, *this);
    const THandle Handle = reinterpret_cast<THandle>(W);
    FWindows[Handle] = W;
    if (Find(FMainWindow) == nullptr) FMainWindow = Handle;
    W->SetOuterBounds(Spec.Bounds, !Spec.DefaultPosition);
    return Handle;
}

void TQtWindows::DestroyNativeWindow(THandle Window) {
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

void TQtWindows::ShowWindow(THandle Window, TShowState State) {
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

void TQtWindows::HideWindow(THandle Window) {
    if (TQtWindow* W = Find(Window)) W->hide();
}

bool TQtWindows::IsWindowVisible(THandle Window) {
    TQtWindow* W = Find(Window);
    return W != nullptr && W->isVisible();
}

bool TQtWindows::IsOwnWindow(THandle Window) { return Find(Window) != nullptr; }

void TQtWindows::BringToFront(THandle Window) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return;
    if (W->isMinimized()) W->showNormal();
    W->raise();
    W->activateWindow();
}

TRect TQtWindows::WindowBounds(THandle Window) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return {};
    const QRect F = W->frameGeometry();
    return Bounds(F.x(), F.y(), F.width(), F.height());
}

void TQtWindows::SetWindowBounds(THandle Window, const TRect& B) {
    if (TQtWindow* W = Find(Window)) W->SetOuterBounds(B, true);
}

TSize TQtWindows::ClientSize(THandle Window) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return {};
    return TSize{W->width(), std::max(0, W->height() - W->MenuHeight())};
}

void TQtWindows::SetCaption(THandle Window, std::string_view Caption) {
    if (TQtWindow* W = Find(Window)) W->setWindowTitle(FromCp932(Caption));
}

void TQtWindows::Invalidate(THandle Window, const TRect& R) {
    if (TQtWindow* W = Find(Window)) W->Client()->update(R.Left, R.Top, R.Width(), R.Height());
}

void TQtWindows::SetStayOnTop(THandle Window, bool StayOnTop) {
    TQtWindow* W = Find(Window);
    if (W == nullptr) return;
    QWindow* Native = W->windowHandle();
    if (Native == nullptr) {
        W->setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop);
        return;
    }
    // QWidget::setWindowFlag would hide the window and show it again
    // elsewhere; the native window takes the flag as it stands, which on
    // X11 asks the window manager for the above state (_NET_WM_STATE).
    Qt::WindowFlags Flags = W->windowFlags();
    Flags.setFlag(Qt::WindowStaysOnTopHint, StayOnTop);
    W->overrideWindowFlags(Flags);
    Native->setFlags(Flags);
}

void TQtWindows::SetMenuItemChecked(THandle Window, uint32_t CommandId, bool Checked) {
    if (TQtWindow* W = Find(Window))
        if (QAction* A = W->Action(CommandId)) A->setChecked(Checked);
}

void TQtWindows::DefaultHandler(THandle, TMessage& Message) { Message.Result = 0; }

TTextMetrics TQtWindows::TextMetrics(const TFontData& Font) {
    const TQtFont& F = ResolveFont(Font);
    return TTextMetrics{F.Ascent + F.Descent, std::max(1, F.AverageWidth)};
}

int32_t TQtWindows::TextWidth(const TFontData& Font, std::string_view Text) {
    if (Text.empty()) return 0;
    return QFontMetrics(ResolveFont(Font).Font).horizontalAdvance(FromCp932(Text));
}

TSize TQtWindows::ScreenSize() {
    const QScreen* S = QGuiApplication::primaryScreen();
    if (S == nullptr) return TSize{1024, 768};
    return TSize{S->geometry().width(), S->geometry().height()};
}

int32_t TQtWindows::ScreenPixelsPerInch() {
    // Qt's own pixels are 96 ppi pixels: it scales them to the screen.
    return 96;
}

void TQtWindows::ShowErrorBox(std::string_view Title, std::string_view Text) {
    // Owned by Kivrel's active window, else by its main window once shown:
    // the window manager then keeps the box above it, also while another
    // program has the focus. At start-up there is no window to own it.
    QWidget* Owner = QApplication::activeWindow();
    if (Owner == nullptr)
        if (QWidget* Main = Find(FMainWindow); Main != nullptr && Main->isVisible()) Owner = Main;
    QMessageBox Box(QMessageBox::Critical, FromCp932(Title), FromCp932(Text), QMessageBox::Ok, Owner);
    Box.exec();
}

TShowState TQtWindows::StartupShowState() { return TShowState::Normal; }

void TQtWindows::RunMessageLoop() {
    if (FQuit) return;
    QApplication::exec();
}

void TQtWindows::QuitMessageLoop() {
    FQuit = true;
    QCoreApplication::exit(0);
}

void TQtWindows::SetApplicationTitle(std::string_view Title) {
    QCoreApplication::setApplicationName(FromCp932(Title));
}

bool TQtWindows::AcceptsJoystick(THandle Window) { return Find(Window) != nullptr; }

void TQtWindows::DeliverJoystick(THandle Window, const TMessage& M) {
    TQtWindow* W = Find(Window);
    if (W == nullptr || W->Sink() == nullptr) return;
    TMessage Message = M;
    TSinkCall Call(W->Depth);
    W->Sink()->HandleMessage(Window, Message);
}

}  // namespace kivrel
