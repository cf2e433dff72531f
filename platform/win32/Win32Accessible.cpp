/*
 * Answers accessibility queries about a window's labels, which exist only as painted text and have
 * no windows of their own. AnswerGetObject creates a TClientAccessible and hands it to the system,
 * after which COM reference counting alone decides how long it lives. Its questions about a single
 * child mostly pass through Find, which rereads the labels and separates two cases: a label,
 * answered from its own data, or the client area, forwarded to the system's standard object.
 * AnnounceLabelChanges works apart from that object but numbers labels the same way, index plus
 * one, so the id in an event can be queried directly.
 */
#include "platform/win32/Win32Accessible.h"

#include "platform/win32/Win32Text.h"

#include <windows.h>
#include <oleacc.h>

namespace kivrel {
namespace {

// The interface's id from its declaration: mingw-w64's IID_IAccessible is
// oleacc.dll's export, which a static x86-64 link resolves to an import
// thunk, not to the id.
const IID& AccessibleId = __uuidof(IAccessible);

// Subtracts strike-out and asks whether any style is left: bold with strike-out counts as
// emphasis, strike-out alone does not. Both the reported state and the state-change event use this
// test, so they agree on when a label stands out.
bool IsEmphasis(TFontStyles Style) {
    return (Style - TFontStyles{TFontStyle::fsStrikeOut}) != TFontStyles{};
}

// What a label does not have: a value, help, a shortcut, an action.
std::wstring NoText(const TAccessibleLabel&) { return {}; }

// The length is passed explicitly, so an empty string still yields an allocated, empty BSTR. A
// null result therefore means that memory ran out, which is how Text reads it. Whoever receives
// the BSTR frees it.
BSTR NewBstr(const std::wstring& Text) {
    return ::SysAllocStringLen(Text.data(), static_cast<UINT>(Text.size()));
}

// The client area of one form window. Its own questions (CHILDID_SELF)
// go to the system's standard client object; the labels are answered here.
class TClientAccessible final : public IAccessible {
public:
    // A failure to create the standard object is not reported here: FStandard stays null, the
    // labels still answer, and questions about the client area get S_FALSE.
    TClientAccessible(HWND Window, TLabelsOfWindow Labels) : FWindow(Window), FLabels(Labels) {
        ::CreateStdAccessibleObject(Window, OBJID_CLIENT, AccessibleId,
                                    reinterpret_cast<void**>(&FStandard));
    }
    TClientAccessible(const TClientAccessible&) = delete;
    TClientAccessible& operator=(const TClientAccessible&) = delete;

    // ---- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Out) override {
        if (Out == nullptr) return E_POINTER;
        if (Id == IID_IUnknown || Id == IID_IDispatch || Id == AccessibleId) {
            *Out = static_cast<IAccessible*>(this);
            // The pointer handed out carries a reference of its own, which the caller gives back
            // through Release.
            AddRef();
            return S_OK;
        }
        *Out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&FReferences); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object, and FReferences with it, is gone after
        // the delete.
        const LONG Left = ::InterlockedDecrement(&FReferences);
        if (Left == 0) delete this;
        return static_cast<ULONG>(Left);
    }

    // ---- IDispatch: readers use the vtable; no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* Count) override {
        if (Count == nullptr) return E_POINTER;
        *Count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // ---- IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** Parent) override {
        if (Parent == nullptr) return E_POINTER;
        *Parent = nullptr;
        return FStandard != nullptr ? FStandard->get_accParent(Parent) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* Count) override {
        if (Count == nullptr) return E_POINTER;
        *Count = 0;
        const auto Labels = FLabels(FWindow);
        if (!Labels) return CO_E_OBJNOTCONNECTED;
        *Count = static_cast<long>(Labels->size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT Child, IDispatch** Out) override {
        if (Out == nullptr) return E_POINTER;
        *Out = nullptr;
        const TAccessibleLabel* Label = nullptr;
        // The lookup serves only to validate the id: a label's id gives S_FALSE, while
        // CHILDID_SELF, for which Find leaves Label null, is refused as an argument.
        const HRESULT Found = Find(Child, Label);
        if (FAILED(Found)) return Found;
        // The labels are simple elements: no object of their own.
        return Label != nullptr ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT Child, BSTR* Name) override {
        // Passing get_accName does two jobs in Text: it selects the method to forward to for the
        // client area, and it marks the one property whose empty value is still an answer.
        return Text(Child, Name, &IAccessible::get_accName,
                    [](const TAccessibleLabel& L) { return AnsiToWide(L.Caption); });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT Child, BSTR* Value) override {
        return Text(Child, Value, &IAccessible::get_accValue, NoText);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT Child, BSTR* Description) override {
        return Text(Child, Description, &IAccessible::get_accDescription,
                    [](const TAccessibleLabel& L) { return StyleDescription(L.Style); });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT Child, BSTR* Help) override {
        return Text(Child, Help, &IAccessible::get_accHelp, NoText);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT Child, BSTR* Shortcut) override {
        return Text(Child, Shortcut, &IAccessible::get_accKeyboardShortcut, NoText);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT Child, BSTR* Action) override {
        return Text(Child, Action, &IAccessible::get_accDefaultAction, NoText);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT Child, VARIANT* Role) override {
        return Number(Child, Role, &IAccessible::get_accRole,
                      [](const TAccessibleLabel&) { return long{ROLE_SYSTEM_STATICTEXT}; });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT Child, VARIANT* State) override {
        return Number(Child, State, &IAccessible::get_accState, [&](const TAccessibleLabel& L) {
            long Bits = STATE_SYSTEM_READONLY | (IsEmphasis(L.Style) ? STATE_SYSTEM_SELECTED : 0);
            // Visibility is asked of the window at the time of the call, so labels of a hidden
            // form report themselves invisible although the list still contains them.
            if (!::IsWindowVisible(FWindow)) Bits |= STATE_SYSTEM_INVISIBLE;
            return Bits;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* File, VARIANT, long* Topic) override {
        if (File != nullptr) *File = nullptr;
        if (Topic != nullptr) *Topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* Focus) override {
        if (Focus == nullptr) return E_POINTER;
        ::VariantInit(Focus);
        return Standard([&](IAccessible& S) { return S.get_accFocus(Focus); });
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* Selection) override {
        if (Selection == nullptr) return E_POINTER;
        ::VariantInit(Selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(long* Left, long* Top, long* Width, long* Height,
                                          VARIANT Child) override {
        if (Left == nullptr || Top == nullptr || Width == nullptr || Height == nullptr)
            return E_POINTER;
        *Left = *Top = *Width = *Height = 0;
        const TAccessibleLabel* Label = nullptr;
        const HRESULT Found = Find(Child, Label);
        if (FAILED(Found)) return Found;
        if (Label == nullptr)
            return Standard(
                [&](IAccessible& S) { return S.accLocation(Left, Top, Width, Height, Child); });
        // Bounds are in client coordinates. Only the corner needs converting, since width and
        // height are the same on the screen.
        POINT Origin{Label->Bounds.Left, Label->Bounds.Top};
        ::ClientToScreen(FWindow, &Origin);
        *Left = Origin.x;
        *Top = Origin.y;
        *Width = Label->Bounds.Width();
        *Height = Label->Bounds.Height();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long Direction, VARIANT Start, VARIANT* End) override {
        if (End == nullptr) return E_POINTER;
        ::VariantInit(End);
        const TAccessibleLabel* Label = nullptr;
        const HRESULT Found = Find(Start, Label);
        if (FAILED(Found)) return Found;
        // Find has just refilled FCurrent, so this count belongs to the same reading that
        // validated Start: for a label, Start.lVal lies between 1 and Count.
        const long Count = static_cast<long>(FCurrent.size());
        // Zero stands for "nothing there". With three labels, next from 2 gives 3 and next from 3
        // gives 0; previous from 1 also gives 0. An empty window gives 0 for both first and last
        // child. Each zero ends as S_FALSE with End left empty.
        long To = 0;
        if (Label == nullptr && Direction == NAVDIR_FIRSTCHILD)
            To = Count > 0 ? 1 : 0;
        else if (Label == nullptr && Direction == NAVDIR_LASTCHILD)
            To = Count;
        else if (Label == nullptr)
            return Standard([&](IAccessible& S) { return S.accNavigate(Direction, Start, End); });
        else if (Direction == NAVDIR_NEXT)
            To = Start.lVal < Count ? Start.lVal + 1 : 0;
        else if (Direction == NAVDIR_PREVIOUS)
            To = Start.lVal - 1;
        else
            return DISP_E_MEMBERNOTFOUND;
        if (To <= 0) return S_FALSE;
        End->vt = VT_I4;
        End->lVal = To;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long X, long Y, VARIANT* Hit) override {
        if (Hit == nullptr) return E_POINTER;
        ::VariantInit(Hit);
        const auto Labels = FLabels(FWindow);
        if (!Labels) return CO_E_OBJNOTCONNECTED;
        POINT P{X, Y};
        ::ScreenToClient(FWindow, &P);
        RECT Client{};
        ::GetClientRect(FWindow, &Client);
        // A point outside the client area is no hit at all, and Hit stays empty. Inside it, the
        // client area itself is the answer unless a label is found below.
        if (!::PtInRect(&Client, P)) return S_FALSE;
        Hit->vt = VT_I4;
        Hit->lVal = CHILDID_SELF;
        // Runs backwards so that the topmost of overlapping labels wins: if those at indexes 0 and
        // 2 both cover the point, the answer is id 3. The test comes before the decrement, so the
        // unsigned index still reaches 0 and an empty list skips the loop.
        for (size_t I = Labels->size(); I-- > 0;) {
            const TRect& B = (*Labels)[I].Bounds;
            // Right and bottom edges are excluded: a label from 10 to 50 takes x from 10 to 49, so
            // neighbours sharing an edge never both claim a point.
            if (P.x >= B.Left && P.x < B.Right && P.y >= B.Top && P.y < B.Bottom) {
                Hit->lVal = static_cast<long>(I + 1);
                break;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so the object can be neither placed on the stack nor deleted from outside; Release
    // is the way it ends.
    ~TClientAccessible() {
        if (FStandard != nullptr) FStandard->Release();
    }

    // Reads the labels and finds the one Child names: null for the client
    // area itself, E_INVALIDARG for no such child.
    HRESULT Find(const VARIANT& Child, const TAccessibleLabel*& Label) {
        Label = nullptr;
        // The window is checked before the child id, so once it is gone even a malformed id is
        // answered with CO_E_OBJNOTCONNECTED.
        auto Labels = FLabels(FWindow);
        if (!Labels) return CO_E_OBJNOTCONNECTED;
        FCurrent = std::move(*Labels);
        if (Child.vt != VT_I4) return E_INVALIDARG;
        if (Child.lVal == CHILDID_SELF) return S_OK;
        if (Child.lVal < 1 || static_cast<size_t>(Child.lVal) > FCurrent.size())
            return E_INVALIDARG;
        // Points into FCurrent and is good only until the next Find replaces the list. Callers use
        // it within the same call and do not keep it.
        Label = &FCurrent[static_cast<size_t>(Child.lVal - 1)];
        return S_OK;
    }
    template <class F>
    HRESULT Standard(F&& Call) {
        // Callers clear their out parameters first, so the S_FALSE given without a standard object
        // comes with empty results.
        return FStandard != nullptr ? Call(*FStandard) : S_FALSE;
    }
    // A number property (a VT_I4): the label's from Of, the client area's
    // from the standard object.
    template <class F>
    HRESULT Number(const VARIANT& Child, VARIANT* Out,
                   HRESULT (STDMETHODCALLTYPE IAccessible::*Self)(VARIANT, VARIANT*), F&& Of) {
        // Out is emptied before the lookup, so a failing call leaves VT_EMPTY behind. Self is
        // called through the standard object and reaches its implementation, not the one in this
        // class.
        if (Out == nullptr) return E_POINTER;
        ::VariantInit(Out);
        const TAccessibleLabel* Label = nullptr;
        const HRESULT Found = Find(Child, Label);
        if (FAILED(Found)) return Found;
        if (Label == nullptr)
            return Standard([&](IAccessible& S) { return (S.*Self)(Child, Out); });
        Out->vt = VT_I4;
        Out->lVal = Of(*Label);
        return S_OK;
    }
    // A text property: the label's from Of (none when empty), the client
    // area's from the standard object.
    template <class F>
    HRESULT Text(const VARIANT& Child, BSTR* Out,
                 HRESULT (STDMETHODCALLTYPE IAccessible::*Self)(VARIANT, BSTR*), F&& Of) {
        if (Out == nullptr) return E_POINTER;
        *Out = nullptr;
        const TAccessibleLabel* Label = nullptr;
        const HRESULT Found = Find(Child, Label);
        if (FAILED(Found)) return Found;
        if (Label == nullptr)
            return Standard([&](IAccessible& S) { return (S.*Self)(Child, Out); });
        const std::wstring Value = Of(*Label);
        // A caption may be empty and still be the label's name.
        if (Value.empty() && Self != &IAccessible::get_accName) return S_FALSE;
        *Out = NewBstr(Value);
        return *Out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // Starts at one for the creator, which must call Release once it has passed the object on.
    LONG FReferences = 1;
    HWND FWindow;
    TLabelsOfWindow FLabels;
    IAccessible* FStandard = nullptr;
    // A member, not a local of Find, so that the label Find points to outlives its return. It has
    // no lock: calls that use it must not overlap.
    std::vector<TAccessibleLabel> FCurrent;  // as the last call read them
};

}  // namespace

std::wstring StyleDescription(TFontStyles Style) {
    std::wstring Words;
    // Puts a space only between words, so bold with strike-out gives "bold strike-out" and no
    // style gives an empty string, which Text turns into S_FALSE. The order of the calls below
    // fixes the order of the words.
    const auto Add = [&](TFontStyle S, const wchar_t* Word) {
        if (!Style.Contains(S)) return;
        if (!Words.empty()) Words += L' ';
        Words += Word;
    };
    Add(TFontStyle::fsBold, L"bold");
    Add(TFontStyle::fsItalic, L"italic");
    Add(TFontStyle::fsUnderline, L"underline");
    Add(TFontStyle::fsStrikeOut, L"strike-out");
    return Words;
}

// Both 0xFFFFFFFC and its sign-extended 64-bit form narrow to the same LONG, OBJID_CLIENT. A
// failure code from LresultFromObject is passed on in Result too, and the return value is still
// true.
bool AnswerGetObject(void* Window, uintptr_t WParam, intptr_t LParam, TLabelsOfWindow Labels,
                     intptr_t& Result) {
    // The object id is a 32-bit value, sign-extended or not on 64 bits.
    if (static_cast<LONG>(LParam) != OBJID_CLIENT) return false;
    auto* Object = new TClientAccessible(static_cast<HWND>(Window), Labels);
    Result = static_cast<intptr_t>(
        ::LresultFromObject(AccessibleId, static_cast<WPARAM>(WParam), Object));
    Object->Release();  // LresultFromObject holds its own reference
    return true;
}

void AnnounceLabelChanges(void* Window, const std::vector<TAccessibleLabel>& Before,
                          const std::vector<TAccessibleLabel>& Now) {
    HWND W = static_cast<HWND>(Window);
    // With different counts an index no longer stands for the same label, and the loop below could
    // run past the end of Before. One reorder event covers the whole change.
    if (Before.size() != Now.size()) {
        ::NotifyWinEvent(EVENT_OBJECT_REORDER, W, OBJID_CLIENT, CHILDID_SELF);
        return;
    }
    for (size_t I = 0; I < Now.size(); ++I) {
        const LONG Child = static_cast<LONG>(I + 1);
        if (Now[I].Caption != Before[I].Caption)
            ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, W, OBJID_CLIENT, Child);
        if (Now[I].Style != Before[I].Style) {
            // The state changes only when emphasis appears or disappears: plain to bold announces
            // state and description, bold to italic the description alone.
            if (IsEmphasis(Now[I].Style) != IsEmphasis(Before[I].Style))
                ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, W, OBJID_CLIENT, Child);
            ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, W, OBJID_CLIENT, Child);
        }
        if (Now[I].Bounds != Before[I].Bounds)
            ::NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, W, OBJID_CLIENT, Child);
    }
}

TComApartment::TComApartment() {
    const HRESULT R = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE means the thread was already initialized in this mode, but it still counts as an
    // entry that CoUninitialize must balance. A failure, such as a thread in the other apartment
    // model, adds none, so the destructor must leave it alone.
    FEntered = R == S_OK || R == S_FALSE;
}

TComApartment::~TComApartment() {
    // CoUninitialize acts on the calling thread, so this object must be destroyed on the thread
    // that created it.
    if (FEntered) ::CoUninitialize();
}

}  // namespace kivrel
