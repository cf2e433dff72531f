#include "ui/forms/Classes.h"

#include <algorithm>

#include "base/SysUtils.h"
#include "ui/forms/FileReader.h"

namespace kivrel {

namespace {

bool SameName(std::string_view A, std::string_view B) noexcept {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; };
        if (Lower(A[I]) != Lower(B[I])) return false;
    }
    return true;
}

}  // namespace

TComponent::TComponent(TComponent* Owner) : FOwner(Owner) {
    if (FOwner) FOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
    if (Name.empty()) return nullptr;
    for (auto* C : FComponents)
        if (SameName(C->Name(), Name)) return C;
    return nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) Free(FComponents.back());
}

void TComponent::Free(TComponent* Component) {
    if (!Component) return;
    Component->BeforeDestruction();
    delete Component;
}

void TComponent::InsertComponent(TComponent* Component) { FComponents.push_back(Component); }

void TComponent::RemoveComponent(TComponent* Component) noexcept {
    auto It = std::find(FComponents.begin(), FComponents.end(), Component);
    if (It != FComponents.end()) FComponents.erase(It);
}

const std::string& TStringList::operator[](size_t Index) const {
    if (Index >= FLines.size()) throw ERangeError();
    return FLines[Index];
}

void TStringList::SetText(std::string_view Text) { FLines = SplitLines(Text); }

std::string TStringList::Text() const { return JoinLines(FLines); }

void TStringList::LoadFromFile(TFileReader& Files, std::string_view FileName) {
    SetText(Files.ReadFileDenyWrite(FileName));
}

}  // namespace kivrel
