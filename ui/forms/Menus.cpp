#include "ui/forms/Menus.h"

#include <functional>

#include "ui/forms/Forms.h"

namespace kivrel {

void TMenuItem::Add(TMenuItem* Item) {
    FItems.push_back(Item);
}

void TMenuItem::Click() {
    if (FAutoCheck) SetChecked(!FChecked);
    if (OnClick) OnClick(this);
}

void TMenuItem::SetChecked(bool Checked) {
    FChecked = Checked;
    // The items belong to their form, whose window shows the mark.
    if (auto* Form = dynamic_cast<TForm*>(Owner()); Form != nullptr && FCommandId != 0)
        Form->MenuItemChanged(*this);
}

std::vector<TMenuSpec> TMainMenu::BuildSpec() {
    uint32_t Next = 1;
    std::function<TMenuSpec(TMenuItem*)> Describe = [&](TMenuItem* Item) {
        Item->SetCommandId(Next++);
        TMenuSpec Spec{Item->Caption(), Item->CommandId(), {}, Item->AutoCheck(), Item->Checked()};
        for (auto* Sub : Item->Items()) Spec.Items.push_back(Describe(Sub));
        return Spec;
    };
    std::vector<TMenuSpec> Bar;
    for (auto* Item : FItems) Bar.push_back(Describe(Item));
    return Bar;
}

TMenuItem* TMainMenu::FindCommand(uint32_t CommandId) const {
    std::function<TMenuItem*(TMenuItem*)> Find = [&](TMenuItem* Item) -> TMenuItem* {
        if (Item->CommandId() == CommandId) return Item;
        for (auto* Sub : Item->Items())
            if (auto* Found = Find(Sub)) return Found;
        return nullptr;
    };
    // 0 marks an item not yet numbered.
    if (CommandId == 0) return nullptr;
    for (auto* Item : FItems)
        if (auto* Found = Find(Item)) return Found;
    return nullptr;
}

}  // namespace kivrel
