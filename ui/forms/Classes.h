// Components (named objects that own other components) and the string
// list that reads text files line by line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

class TFileReader;
class TComponent;

// An event: the component that raised it is the Sender.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

// A named object with an owner. The owner destroys what it owns, the last
// acquired first; a component destroyed on its own leaves its owner's list.
// Destroy components through Free (or their owner): it runs
// BeforeDestruction while the object is still whole.
class TComponent {
public:
    // Owner null: a component of its own. Otherwise Owner owns it.
    explicit TComponent(TComponent* Owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string Name) { FName = std::move(Name); }
    TComponent* Owner() const noexcept { return FOwner; }

    // The owned components, in the order acquired.
    const std::vector<TComponent*>& Components() const noexcept { return FComponents; }
    size_t ComponentCount() const noexcept { return FComponents.size(); }
    // The owned component of that name (letters compared without regard to
    // ASCII case); nullptr when there is none or Name is empty.
    TComponent* FindComponent(std::string_view Name) const;

    // Runs at the start of destruction, while derived parts still exist.
    virtual void BeforeDestruction() {}
    // Destroys the owned components, the last acquired first.
    void DestroyComponents();

    // BeforeDestruction, then delete. Null does nothing.
    static void Free(TComponent* Component);

private:
    void InsertComponent(TComponent* Component);
    void RemoveComponent(TComponent* Component) noexcept;

    std::string FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
};

// Lines of text. LoadFromFile and SetText split at CR LF, a lone CR or a
// lone LF; a NUL byte ends the text; a last line without a line end is a
// line. Text() gives every line followed by CR LF.
class TStringList {
public:
    size_t Count() const noexcept { return FLines.size(); }
    const std::string& operator[](size_t Index) const;  // ERangeError outside
    void Add(std::string Line) { FLines.push_back(std::move(Line)); }

    void SetText(std::string_view Text);
    std::string Text() const;

    // Replaces the lines with those of the file, read through Files (the
    // read that denies others write access). Throws EFOpenError with
    // FileName when it cannot be opened; then the lines are unchanged.
    void LoadFromFile(TFileReader& Files, std::string_view FileName);

private:
    std::vector<std::string> FLines;
};

}  // namespace kivrel
