#include "ui/forms/Forms.h"

#include <algorithm>
#include <new>

#include "ui/forms/TextLayout.h"

namespace kivrel {

std::string ErrorBoxText(std::string_view Message) {
    std::string Text(Message);
    if (Message.empty()) return Text;
    // Walk the characters: only then is a trail byte known as one.
    uint32_t Last = 0;
    for (size_t I = 0; I < Message.size();) {
        const size_t Width = CharWidth(Message, I);
        Last = static_cast<unsigned char>(Message[I]);
        if (Width == 2) Last = (Last << 8) | static_cast<unsigned char>(Message[I + 1]);
        I += Width;
    }
    if (Last > static_cast<uint32_t>('.')) Text += '.';
    return Text;
}

// ---- TForm ---------------------------------------------------------------

TForm::TForm(TApplication& Application)
    : TLabelParent(&Application), FApplication(Application) {
    FScreenPpi = Application.Backend().Windows.ScreenPixelsPerInch();
    FFont.OnChange = [this] { Invalidate(); };
}

TForm::~TForm() {
    FDestroying = true;
    // The components go first: labels still reach their form while leaving.
    DestroyComponents();
    if (FHandle) {
        const THandle Window = FHandle;
        FHandle = 0;
        Windows().DestroyNativeWindow(Window);
    }
    if (FClearReference) FClearReference();
    FApplication.FormGone(*this);
}

const TFormBackend& TForm::Backend() const noexcept { return FApplication.Backend(); }

TWindowSystem& TForm::Windows() const noexcept { return FApplication.Backend().Windows; }

TTextMeasurer& TForm::TextMeasurer() const noexcept { return Windows(); }

void TForm::SetCaption(std::string Caption) {
    FCaption = std::move(Caption);
    if (FHandle) Windows().SetCaption(FHandle, FCaption);
}

void TForm::SetFormStyle(TFormStyle Style) {
    FFormStyle = Style;
    if (FHandle) Windows().SetStayOnTop(FHandle, Style == TFormStyle::fsStayOnTop);
}

void TForm::MenuItemChanged(const TMenuItem& Item) {
    if (FHandle && !FDestroying)
        Windows().SetMenuItemChecked(FHandle, Item.CommandId(), Item.Checked());
}

TRect TForm::BoundsRect() const {
    return FHandle ? Windows().WindowBounds(FHandle) : FBounds;
}

void TForm::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    FBounds = Bounds(Left, Top, Width, Height);
    if (FHandle) Windows().SetWindowBounds(FHandle, FBounds);
}

THandle TForm::Handle() {
    if (FHandle) return FHandle;
    TWindowSpec Spec;
    Spec.Caption = FCaption;
    Spec.Bounds = FBounds;
    Spec.DefaultPosition = FPosition == TPosition::poDefaultPosOnly;
    Spec.Color = FColor;
    if (FMenu) Spec.Menu = FMenu->BuildSpec();
    Spec.MainWindow = FApplication.MainForm() == this;
    Spec.StayOnTop = FFormStyle == TFormStyle::fsStayOnTop;
    const THandle Window = Windows().CreateNativeWindow(Spec, *this);
    FHandle = Window;
    return FHandle;
}

void TForm::Show() { ShowWithState(TShowState::Normal); }

void TForm::ShowWithState(TShowState State) {
    const THandle Window = Handle();
    if (!FPlaced) {
        FPlaced = true;
        if (FPosition == TPosition::poScreenCenter) {
            const TSize Screen = Windows().ScreenSize();
            const TRect Outer = Windows().WindowBounds(Window);
            const int32_t X = std::max(0, (Screen.Width - Outer.Width()) / 2);
            const int32_t Y = std::max(0, (Screen.Height - Outer.Height()) / 2);
            Windows().SetWindowBounds(Window, Bounds(X, Y, Outer.Width(), Outer.Height()));
        }
    }
    Windows().ShowWindow(Window, State);
    if (State != TShowState::Minimized) Windows().BringToFront(Window);
}

void TForm::Hide() {
    if (FHandle) Windows().HideWindow(FHandle);
}

bool TForm::Visible() const { return FHandle && Windows().IsWindowVisible(FHandle); }

void TForm::Close() {
    if (FApplication.MainForm() == this)
        FApplication.Terminate();
    else
        Hide();
}

void TForm::Invalidate(const TRect& Rect) {
    if (FHandle && !FDestroying && !Rect.IsEmpty()) Windows().Invalidate(FHandle, Rect);
}

void TForm::Invalidate() {
    if (FHandle && !FDestroying) {
        const TSize Client = Windows().ClientSize(FHandle);
        Invalidate(Bounds(0, 0, Client.Width, Client.Height));
    }
}

void TForm::WndProc(TMessage& Message) { DefaultHandler(Message); }

void TForm::DefaultHandler(TMessage& Message) {
    if (FHandle) Windows().DefaultHandler(FHandle, Message);
}

void TForm::AfterConstruction() {
    if (FCreated) return;
    FCreated = true;
    if (OnCreate) FApplication.Guard([&] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
    if (FDestroying) return;
    if (OnDestroy) FApplication.Guard([&] { OnDestroy(this); });
    FDestroying = true;
}

void TForm::HandleMessage(THandle Window, TMessage& Message) {
    // Messages of the window's creation come before CreateNativeWindow
    // has handed the handle back.
    if (!FHandle && !FDestroying) FHandle = Window;
    FApplication.Guard([&] { WndProc(Message); });
}

void TForm::Paint(TCanvas& Canvas) {
    FApplication.Guard([&] {
        const TSize Client = FHandle ? Windows().ClientSize(FHandle) : TSize{};
        Canvas.FillRect(Bounds(0, 0, Client.Width, Client.Height), FColor);
        if (!FFitLabels) {
            for (auto* Label : Labels()) Label->Paint(Canvas);
            return;
        }
        const std::vector<TLabelFit> Fits = LabelFits();
        for (size_t I = 0; I < Labels().size(); ++I) Labels()[I]->Paint(Canvas, &Fits[I]);
    });
}

void TForm::MenuCommand(uint32_t CommandId) {
    if (!FMenu) return;
    if (auto* Item = FMenu->FindCommand(CommandId)) FApplication.Guard([&] { Item->Click(); });
}

void TForm::CloseRequested() {
    FApplication.Guard([&] { Close(); });
}

std::vector<TAccessibleLabel> TForm::AccessibleLabels() {
    std::vector<TAccessibleLabel> Read;
    // Asked from outside (a screen reader): out of memory it answers
    // nothing rather than an error box.
    try {
        // Where a label is drawn fitted, its box is where it is drawn; its
        // caption is always the whole.
        const std::vector<TLabelFit> Fits = FFitLabels ? LabelFits() : std::vector<TLabelFit>{};
        for (size_t I = 0; I < Labels().size(); ++I) {
            const TLabel* Label = Labels()[I];
            Read.push_back(TAccessibleLabel{WithoutMnemonics(Label->Caption()),
                                            I < Fits.size() ? Fits[I].Box : Label->BoundsRect(),
                                            Label->Font().Style()});
        }
    } catch (const std::bad_alloc&) {
        Read.clear();
    }
    return Read;
}

std::vector<TLabelFit> TForm::LabelFits() {
    std::vector<TLabelShape> Shapes;
    Shapes.reserve(Labels().size());
    for (const TLabel* L : Labels())
        Shapes.push_back({L->BoundsRect(), L->AutoSize(), L->Alignment(), L->Font().Data(), L->Caption()});
    const TSize Client = FHandle ? Windows().ClientSize(FHandle) : TSize{FBounds.Width(), FBounds.Height()};
    // Shrunk no smaller than the window's own text, a gap of 4 design pixels.
    return FitLabels(Windows(), Shapes, Client, FFont.Data().Height, Scale(4));
}


TNotifyEvent TForm::Bind(const TFormHandler& Handler) {
    if (!Handler) return {};
    // The compiler checked the method; only the form it lands on is left.
    if (!Handler.Fits(*this)) throw Exception("Handler of another form class in layout " + Name());
    return [this, Call = Handler.Call](TComponent* Sender) { Call(*this, Sender); };
}

int32_t TForm::Scale(int32_t Value) const noexcept {
    if (FScreenPpi == FDesignPpi || FDesignPpi <= 0) return Value;
    // Rounded to the nearest pixel, halves away from zero.
    const int64_t P = static_cast<int64_t>(Value) * FScreenPpi;
    const int64_t Half = FDesignPpi / 2;
    return static_cast<int32_t>(P >= 0 ? (P + Half) / FDesignPpi : (P - Half) / FDesignPpi);
}

void TForm::LoadLayout(const TFormLayout& Layout) {
    FDesignPpi = Layout.PixelsPerInch;
    auto ScaledFont = [&](const TFontLayout& F) {
        return TFontData{F.Name, Scale(F.Height), F.Charset, F.Color, F.Style};
    };

    SetName(Layout.Name);
    FCaption = Layout.Caption;
    FPosition = Layout.Position;
    FColor = Layout.Color;
    FFont.Assign(ScaledFont(Layout.Font));
    FBounds = Bounds(Scale(Layout.Left), Scale(Layout.Top), Scale(Layout.Width),
                     Scale(Layout.Height));

    if (Layout.Menu) {
        auto* Bar = new TMainMenu(this);
        Bar->SetName(Layout.Menu->Name);
        std::function<TMenuItem*(const TMenuItemLayout&)> Build = [&](const TMenuItemLayout& L) {
            auto* Item = new TMenuItem(this);
            Item->SetName(L.Name);
            Item->SetCaption(L.Caption);
            Item->OnClick = Bind(L.OnClick);
            Item->SetAutoCheck(L.AutoCheck);
            for (const auto& Sub : L.Items) Item->Add(Build(Sub));
            return Item;
        };
        for (const auto& L : Layout.Menu->Items) Bar->Add(Build(L));
        FMenu = Bar;
    }

    for (const auto& L : Layout.Labels) {
        auto* Label = new TLabel(*this);
        Label->SetName(L.Name);
        // Set everything before sizing: AutoSize measures once, at the end.
        Label->SetAutoSize(false);
        Label->Font().Assign(ScaledFont(L.Font));
        Label->SetAlignment(L.Alignment);
        Label->SetLayout(L.Layout);
        Label->SetTransparent(L.Transparent);
        Label->SetBounds(Scale(L.Left), Scale(L.Top), Scale(L.Width), Scale(L.Height));
        Label->SetCaption(L.Caption);
        Label->SetAutoSize(L.AutoSize);
    }

    FFitLabels = Layout.FitLabels;
    OnCreate = Bind(Layout.OnCreate);
    OnDestroy = Bind(Layout.OnDestroy);
}

// ---- TApplication -----------------------------------------------------------

TApplication::TApplication(const TFormBackend& Backend) : TComponent(nullptr), FBackend(Backend) {}

TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() {}

void TApplication::SetTitle(std::string Title) {
    FTitle = std::move(Title);
    FBackend.Windows.SetApplicationTitle(FTitle);
}

void TApplication::Register(TForm& Form, std::function<void()> ClearReference) {
    Form.FClearReference = std::move(ClearReference);
    if (!FMainForm) FMainForm = &Form;
}

void TApplication::FormGone(TForm& Form) noexcept {
    if (FMainForm == &Form) FMainForm = nullptr;
}

void TApplication::Run() {
    if (!FMainForm) return;
    Guard([&] { FMainForm->ShowWithState(FBackend.Windows.StartupShowState()); });
    if (!FTerminated) FBackend.Windows.RunMessageLoop();
}

void TApplication::Terminate() {
    FTerminated = true;
    FBackend.Windows.QuitMessageLoop();
}

void TApplication::ShowException(std::string_view Message) {
    FBackend.Windows.ShowErrorBox(FTitle, ErrorBoxText(Message));
}

void TApplication::ShowException(const std::exception& E) {
    if (const auto* Own = dynamic_cast<const Exception*>(&E)) {
        if (Own->Detail().empty())
            ShowException(std::string_view(Own->Message()));
        else
            FBackend.Windows.ShowErrorBox(FTitle, ErrorBoxText(Own->Message()) + "\n" + Own->Detail());
    } else
        ShowException(std::string_view(E.what()));
}

}  // namespace kivrel
