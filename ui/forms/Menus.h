// The menu bar of a form and its items. Items are components of the form
// (found by name there); the tree is kept by the items themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/forms/Classes.h"
#include "ui/forms/WindowSystem.h"

namespace kivrel {

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* Owner) : TComponent(Owner) {}

    const std::string& Caption() const noexcept { return FCaption; }
    void SetCaption(std::string Caption) { FCaption = std::move(Caption); }
    // The items of this item's drop-down, in order; not owned.
    const std::vector<TMenuItem*>& Items() const noexcept { return FItems; }
    void Add(TMenuItem* Item);
    // Runs OnClick (the caller guards it); an AutoCheck item first turns
    // its check mark over.
    void Click();

    // The check mark beside the item; the form's native menu follows it.
    bool Checked() const noexcept { return FChecked; }
    void SetChecked(bool Checked);
    // A checkable item: a pick turns its check mark over.
    bool AutoCheck() const noexcept { return FAutoCheck; }
    void SetAutoCheck(bool AutoCheck) noexcept { FAutoCheck = AutoCheck; }

    // The id the native menu reports a pick of this item with.
    uint32_t CommandId() const noexcept { return FCommandId; }
    void SetCommandId(uint32_t Id) noexcept { FCommandId = Id; }

    TNotifyEvent OnClick;

private:
    std::string FCaption;
    std::vector<TMenuItem*> FItems;
    uint32_t FCommandId = 0;
    bool FChecked = false;
    bool FAutoCheck = false;
};

class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* Owner) : TComponent(Owner) {}

    // The menu bar's items, in order; not owned.
    const std::vector<TMenuItem*>& Items() const noexcept { return FItems; }
    void Add(TMenuItem* Item) { FItems.push_back(Item); }

    // Numbers every item from 1 and describes the bar for the backend.
    std::vector<TMenuSpec> BuildSpec();
    // The item with that command id; nullptr when none.
    TMenuItem* FindCommand(uint32_t CommandId) const;

private:
    std::vector<TMenuItem*> FItems;
};

}  // namespace kivrel
