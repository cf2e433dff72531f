/*
 * Presents the labels of one widget to assistive technology as static-text children of that
 * widget. The factory wraps a widget that is also a label source in a client interface, which
 * makes its children on demand. A child holds its parent and an index and reads the label list
 * anew for each question, so captions and positions are not cached here. Changes are announced
 * separately, by comparing two lists and sending events to the children at the same indexes.
 */
#include "platform/linux/QtAccessible.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "platform/linux/Cp932.h"

namespace kivrel {
namespace {

// Strike-out alone does not count: bold with strike-out is emphasis, strike-out by itself is not.
bool IsEmphasis(TFontStyles Style) {
    return (Style - TFontStyles{TFontStyle::fsStrikeOut}) != TFontStyles{};
}

QString StyleWords(TFontStyles Style) {
    QStringList Words;
    if (Style.Contains(TFontStyle::fsBold)) Words << QStringLiteral("bold");
    if (Style.Contains(TFontStyle::fsItalic)) Words << QStringLiteral("italic");
    if (Style.Contains(TFontStyle::fsUnderline)) Words << QStringLiteral("underline");
    if (Style.Contains(TFontStyle::fsStrikeOut)) Words << QStringLiteral("strike-out");
    return Words.join(QLatin1Char(' '));
}

class TClientAccessible;

// One label: an interface without an object of its own, owned by Qt's
// cache (registered by its parent, deleted with it).
class TLabelAccessible : public QAccessibleInterface {
public:
    TLabelAccessible(TClientAccessible& Parent, int Index) : FParent(Parent), FIndex(Index) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text Kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override;

private:
    std::optional<TAccessibleLabel> Label() const;
    // Stays valid because the parent's destructor deletes its registered children.
    TClientAccessible& FParent;
    int FIndex;
};

class TClientAccessible : public QAccessibleWidget {
public:
    TClientAccessible(QWidget* Widget, const TLabelSource& Source)
        : QAccessibleWidget(Widget, QAccessible::Client), FSource(Source) {}
    ~TClientAccessible() override {
        for (const QAccessible::Id Id : FChildren) QAccessible::deleteAccessibleInterface(Id);
    }

    // None once the widget or the window's sink is gone.
    std::vector<TAccessibleLabel> Labels() const {
        // This test must come first: FSource is part of the widget object itself, so the reference
        // dangles once the widget is destroyed.
        if (!isValid()) return {};
        return FSource.AccessibleLabels().value_or(std::vector<TAccessibleLabel>{});
    }

    int childCount() const override { return static_cast<int>(Labels().size()); }
    QAccessibleInterface* child(int Index) const override {
        // The bound is the present label count, not the number of interfaces made. With five made
        // and three labels left, child(4) is null, yet its interface stays registered and serves
        // again if the list grows back.
        if (Index < 0 || Index >= childCount()) return nullptr;
        // One interface per place, kept while the window lives.
        while (FChildren.size() <= static_cast<size_t>(Index))
            FChildren.push_back(QAccessible::registerAccessibleInterface(new TLabelAccessible(
                const_cast<TClientAccessible&>(*this), static_cast<int>(FChildren.size()))));
        // The loop leaves no gaps, so position and FIndex agree: a first request for child 2
        // registers 0, 1 and 2.
        return QAccessible::accessibleInterface(FChildren[static_cast<size_t>(Index)]);
    }
    // Only interfaces already made can match; one whose label has since gone gives -1.
    int indexOfChild(const QAccessibleInterface* Child) const override {
        for (size_t I = 0; I < FChildren.size(); ++I)
            if (QAccessible::accessibleInterface(FChildren[I]) == Child)
                return static_cast<int>(I) < childCount() ? static_cast<int>(I) : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int X, int Y) const override {
        const QPoint P = widget()->mapFromGlobal(QPoint(X, Y));
        const auto All = Labels();
        // Walks backwards, so where labels overlap the later one in the list wins. Right and
        // Bottom are exclusive: Left 10 and Right 20 take x from 10 to 19.
        for (size_t I = All.size(); I-- > 0;) {
            const TRect& B = All[I].Bounds;
            if (P.x() >= B.Left && P.x() < B.Right && P.y() >= B.Top && P.y() < B.Bottom)
                return child(static_cast<int>(I));
        }
        return nullptr;
    }

    QWidget* Widget() const { return widget(); }

private:
    const TLabelSource& FSource;
    // Mutable because child() is const in Qt's interface but registers entries on first use.
    mutable std::vector<QAccessible::Id> FChildren;
};

std::optional<TAccessibleLabel> TLabelAccessible::Label() const {
    const auto All = FParent.Labels();
    // A shrunken list leaves this index past the end; the queries then answer with empty values
    // instead of reading another label.
    if (FIndex >= static_cast<int>(All.size())) return std::nullopt;
    return All[static_cast<size_t>(FIndex)];
}

// Label() is empty once the window or its sink is gone: one reading tells.
bool TLabelAccessible::isValid() const { return Label().has_value(); }

QWindow* TLabelAccessible::window() const { return FParent.window(); }

QAccessibleInterface* TLabelAccessible::parent() const { return &FParent; }

QString TLabelAccessible::text(QAccessible::Text Kind) const {
    const auto L = Label();
    if (!L) return {};
    if (Kind == QAccessible::Name) return QString::fromStdString(Cp932ToUtf8(L->Caption));
    if (Kind == QAccessible::Description) return StyleWords(L->Style);
    return {};
}

QRect TLabelAccessible::rect() const {
    const auto L = Label();
    if (!L) return {};
    const QPoint Origin = FParent.Widget()->mapToGlobal(QPoint(L->Bounds.Left, L->Bounds.Top));
    return QRect(Origin, QSize(L->Bounds.Width(), L->Bounds.Height()));
}

QAccessible::State TLabelAccessible::state() const {
    QAccessible::State S;
    S.readOnly = true;
    const auto L = Label();
    if (!L) return S;
    // Emphasis is reported as selection, which is why a style change can raise selection events
    // below.
    S.selected = IsEmphasis(L->Style);
    S.invisible = !FParent.Widget()->isVisible();
    return S;
}

QAccessibleInterface* LabelSourceFactory(const QString&, QObject* Object) {
    auto* Widget = qobject_cast<QWidget*>(Object);
    auto* Source = dynamic_cast<TLabelSource*>(Object);
    // Null leaves the object to Qt's other factories. Both casts start from the same object, so
    // the source lives exactly as long as the widget.
    if (Widget == nullptr || Source == nullptr) return nullptr;
    return new TClientAccessible(Widget, *Source);
}

}  // namespace

// The widget's source must already report Now when this is called: child() checks indexes against
// the live list, so an added label would otherwise yield null and go unannounced.
void AnnounceLabelChanges(QWidget* Client, const std::vector<TAccessibleLabel>& Before,
                          const std::vector<TAccessibleLabel>& Now) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* Area = QAccessible::queryAccessibleInterface(Client);
    if (Area == nullptr) return;
    const auto Send = [](QAccessibleInterface* Target, QAccessible::Event Kind) {
        QAccessibleEvent Event(Target, Kind);
        QAccessible::updateAccessibility(&Event);
    };
    // A window's labels are there from its first paint on: until then
    // there is nothing a reader could have kept. Later the labels in both
    // are compared; the rest came or went at the end.
    if (Before.empty()) return;
    // Labels are paired by index alone. From 3 to 5 labels, 3 and 4 are announced as created and 0
    // to 2 compared; a label removed from the middle shows up as changes to those after it.
    const size_t Common = std::min(Before.size(), Now.size());
    for (size_t I = Common; I < Now.size(); ++I)
        if (QAccessibleInterface* Label = Area->child(static_cast<int>(I)))
            Send(Label, QAccessible::ObjectCreated);
    // Removed labels can no longer be reached through child(), so the parent carries one event for
    // all of them.
    if (Now.size() < Before.size()) Send(Area, QAccessible::ObjectReorder);
    for (size_t I = 0; I < Common; ++I) {
        QAccessibleInterface* Label = Area->child(static_cast<int>(I));
        if (Label == nullptr) continue;
        if (Now[I].Caption != Before[I].Caption) Send(Label, QAccessible::NameChanged);
        // Plain to bold sends SelectionAdd and then DescriptionChanged; bold to bold italic sends
        // only the latter, since the emphasis stays.
        if (Now[I].Style != Before[I].Style) {
            // Qt's AT-SPI bridge carries the selected state in its
            // selection events, not in StateChanged.
            if (IsEmphasis(Now[I].Style) != IsEmphasis(Before[I].Style))
                Send(Label, IsEmphasis(Now[I].Style) ? QAccessible::SelectionAdd
                                                     : QAccessible::SelectionRemove);
            Send(Label, QAccessible::DescriptionChanged);
        }
        if (Now[I].Bounds != Before[I].Bounds) Send(Label, QAccessible::LocationChanged);
    }
}

void InstallLabelAccessibility() {
    // The static initialiser runs once, so repeated calls install a single factory. Install before
    // a client's interface is first queried, because Qt caches the interface it finds then.
    static const bool Installed = [] {
        QAccessible::installFactory(LabelSourceFactory);
        return true;
    }();
    (void)Installed;
}

}  // namespace kivrel
