// Reading a window's labels in process as assistive software reads them:
// through Qt's accessibility, from the window's accessible interface down
// to the children of its client area.
#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace kivrel::test {

struct TReadLabel {
    std::string Caption;  // text(Name), UTF-8
    QRect Rect;           // screen coordinates
    QAccessible::Role Role = QAccessible::NoRole;
    QAccessible::State State;
    QString Description;  // text(Description)
    QAccessibleInterface* Interface = nullptr;

    // Selected and described as bold, italic and underlined: the main
    // window's emphasis.
    bool Emphasised() const {
        const QStringList Words = Description.split(QLatin1Char(' '));
        return State.selected && Words.contains(QStringLiteral("bold")) &&
               Words.contains(QStringLiteral("italic")) &&
               Words.contains(QStringLiteral("underline"));
    }
};

// The client area of Window: its accessible child of role Client.
inline QAccessibleInterface* AccessibleClient(QWidget* Window) {
    QAccessibleInterface* Top = QAccessible::queryAccessibleInterface(Window);
    for (int I = 0; Top != nullptr && I < Top->childCount(); ++I)
        if (QAccessibleInterface* C = Top->child(I); C != nullptr && C->role() == QAccessible::Client)
            return C;
    return nullptr;
}

// The labels of Window, in the order its client area gives them.
inline std::vector<TReadLabel> ReadLabels(QWidget* Window) {
    std::vector<TReadLabel> Labels;
    QAccessibleInterface* Client = AccessibleClient(Window);
    for (int I = 0; Client != nullptr && I < Client->childCount(); ++I) {
        QAccessibleInterface* L = Client->child(I);
        if (L == nullptr || !L->isValid()) continue;
        Labels.push_back({L->text(QAccessible::Name).toStdString(), L->rect(), L->role(),
                          L->state(), L->text(QAccessible::Description), L});
    }
    return Labels;
}

// The texts Window shows as a screen reader finds them: the names of the
// static texts anywhere below its accessible interface, in tree order
// (an error box: its message).
inline std::vector<std::string> ReadStaticTexts(QWidget* Window) {
    std::vector<std::string> Texts;
    std::vector<QAccessibleInterface*> Open{QAccessible::queryAccessibleInterface(Window)};
    while (!Open.empty()) {
        QAccessibleInterface* A = Open.back();
        Open.pop_back();
        if (A == nullptr || !A->isValid()) continue;
        if (A->role() == QAccessible::StaticText && !A->text(QAccessible::Name).isEmpty())
            Texts.push_back(A->text(QAccessible::Name).toStdString());
        for (int I = A->childCount() - 1; I >= 0; --I) Open.push_back(A->child(I));
    }
    return Texts;
}

}  // namespace kivrel::test
