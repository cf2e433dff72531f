// The application object and the form: top-level windows built from a
// layout, with creation and destruction events and a message procedure.
//
// The framework's guard: an exception that leaves an event handler
// (OnCreate, OnDestroy, OnClick), the handling of a window message
// (WndProc) or a paint is caught here and its message shown in the error
// box, titled with the application's title; the program then carries on.
// A message whose handling raised is not handed on to default handling.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"
#include "ui/forms/Classes.h"
#include "ui/forms/FormBackend.h"
#include "ui/forms/FormLayout.h"
#include "ui/forms/Graphics.h"
#include "ui/forms/LabelFit.h"
#include "ui/forms/Menus.h"
#include "ui/forms/StdCtrls.h"

namespace kivrel {

class TApplication;

// How a form stands among the other windows.
enum class TFormStyle {
    fsNormal,     // an ordinary window
    fsStayOnTop,  // above the other programs' windows (SetStayOnTop)
};

// The text the error box shows for Message: Message itself, with "."
// added when it is not empty and its last character (a double-byte one
// counts as a whole, by its two-byte code) has a code above that of ".".
std::string ErrorBoxText(std::string_view Message);

class TForm : public TLabelParent, public TNativeWindowSink {
public:
    // Owned by Application. A derived form loads its layout in its own
    // constructor; OnCreate runs afterwards (AfterConstruction).
    explicit TForm(TApplication& Application);
    ~TForm() override;

    TApplication& Application() const noexcept { return FApplication; }
    const TFormBackend& Backend() const noexcept;
    // The backend's windows, where this form's native window lives.
    TWindowSystem& Windows() const noexcept;

    const std::string& Caption() const noexcept { return FCaption; }
    void SetCaption(std::string Caption);
    TPosition Position() const noexcept { return FPosition; }
    TColor Color() const noexcept override { return FColor; }
    TFont& Font() noexcept { return FFont; }
    TMainMenu* Menu() const noexcept { return FMenu; }
    TFormStyle FormStyle() const noexcept { return FFormStyle; }
    void SetFormStyle(TFormStyle Style);

    // Outer bounds, screen coordinates; once the window exists, the
    // window's own.
    TRect BoundsRect() const;
    int32_t Left() const { return BoundsRect().Left; }
    int32_t Top() const { return BoundsRect().Top; }
    int32_t Width() const { return BoundsRect().Width(); }
    int32_t Height() const { return BoundsRect().Height(); }
    void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);

    // The native window, created on first use.
    THandle Handle();
    bool HandleAllocated() const noexcept { return FHandle != 0; }

    // Visible and in front. poScreenCenter centres the window on the
    // screen the first time; later shows leave it where it is.
    void Show();
    // Shows in State (the start-up show of the main form).
    void ShowWithState(TShowState State);
    void Hide();
    bool Visible() const;
    // As the close box: the main form ends the application, others hide.
    void Close();

    // Marks a client rectangle (or the whole client area) for repainting.
    void Invalidate(const TRect& Rect) override;
    void Invalidate() override;

    // The window system's measure of text.
    TTextMeasurer& TextMeasurer() const noexcept override;
    // Whether labels that would collide are fitted (the layout's
    // FitLabels), and how each label is drawn now (LabelFit.h), in order.
    bool FitsLabels() const noexcept override { return FFitLabels; }
    std::vector<TLabelFit> LabelFits();

    // The message procedure. The base hands the message to the window
    // system's default handling.
    virtual void WndProc(TMessage& Message);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    // Runs OnCreate under the guard; CreateForm calls it once.
    void AfterConstruction();
    // Runs OnDestroy under the guard, then destroys the native window.
    void BeforeDestruction() override;

    // TNativeWindowSink: the backend's calls, each under the guard.
    void HandleMessage(THandle Window, TMessage& Message) override;
    void Paint(TCanvas& Canvas) override;
    void MenuCommand(uint32_t CommandId) override;
    void CloseRequested() override;
    std::vector<TAccessibleLabel> AccessibleLabels() override;

protected:
    // Builds the components of Layout, scaled from its resolution to the
    // screen's, and binds its events to this form. Throws Exception for a
    // handler that is a method of a class this form is not.
    void LoadLayout(const TFormLayout& Layout);
    // The component Name of class T; Exception when there is none.
    template <class T>
    T* Field(std::string_view Name) const {
        if (auto* C = dynamic_cast<T*>(FindComponent(Name))) return C;
        throw Exception("Component " + std::string(Name) + " not found");
    }
    void DefaultHandler(TMessage& Message);

private:
    friend class TApplication;
    friend class TMenuItem;
    // An item of this form's menu changed its check mark.
    void MenuItemChanged(const TMenuItem& Item);
    TNotifyEvent Bind(const TFormHandler& Handler);
    int32_t Scale(int32_t Value) const noexcept;

    TApplication& FApplication;
    std::string FCaption;
    TPosition FPosition = TPosition::poDesigned;
    TColor FColor = clBtnFace;
    TFont FFont;
    TMainMenu* FMenu = nullptr;
    TFormStyle FFormStyle = TFormStyle::fsNormal;
    TRect FBounds;
    THandle FHandle = 0;
    bool FPlaced = false;  // shown once: the position rule has been applied
    bool FCreated = false;
    bool FDestroying = false;
    int32_t FScreenPpi = 96;
    int32_t FDesignPpi = 96;
    bool FFitLabels = false;
    std::function<void()> FClearReference;
};

class TApplication : public TComponent {
public:
    explicit TApplication(const TFormBackend& Backend);
    ~TApplication() override;

    const TFormBackend& Backend() const noexcept { return FBackend; }

    void Initialize();
    const std::string& Title() const noexcept { return FTitle; }
    void SetTitle(std::string Title);

    // Creates a form of class T owned by the application, stores it in
    // Reference (set back to null when the form is destroyed) and runs its
    // OnCreate. The first form created is the main form. Reference must
    // outlive the application (a global, as FormMain and FormAbout are).
    template <class T>
    void CreateForm(T*& Reference) {
        T* Form = new T(*this);
        Reference = Form;
        Register(*Form, [&Reference] { Reference = nullptr; });
        Form->AfterConstruction();
    }
    TForm* MainForm() const noexcept { return FMainForm; }

    // Shows the main form in the start-up show state and dispatches
    // messages until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const noexcept { return FTerminated; }

    // The error box for Message: ErrorBoxText(Message), titled Title.
    void ShowException(std::string_view Message);
    // The error box for E: its Message(), or what() for other exceptions;
    // an Exception's Detail() follows on the lines below.
    void ShowException(const std::exception& E);
    // Runs Action; an exception leaving it is shown (ShowException) and
    // swallowed. True when Action completed.
    template <class F>
    bool Guard(F&& Action) noexcept {
        try {
            Action();
            return true;
        } catch (const std::exception& E) {
            ShowException(E);
        } catch (...) {
            ShowException("");
        }
        return false;
    }

    // Destroys the forms, the last created first.
    void DestroyForms() { DestroyComponents(); }

private:
    friend class TForm;
    void Register(TForm& Form, std::function<void()> ClearReference);
    void FormGone(TForm& Form) noexcept;

    TFormBackend FBackend;
    std::string FTitle;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

}  // namespace kivrel
