// An index of every tag of one key table text, built in one pass, that
// answers the scanner's questions (the first tag of a text, the closing tag
// that balances an opening one) in constant time, so that a whole table is
// loaded in time proportional to its size.
//
// The tags are those of the tag scanner (TextControlUnit.h). A stretch is
// the text after a ">", CR or LF (or from the start) up to and including
// the next one; only a stretch that ends in ">" holds tags, and every tag
// of it ends at that ">". Its first "<" opens its lead tag; any later "<"
// opens a tag nested in the lead tag's text (as "<N>" in "<x<N>"). Every
// search the loader makes starts where a stretch starts, so the first tag
// it meets is always a lead tag; the nested tags count only in balancing.
//
// Positions are byte offsets into the text; TPos is wide enough for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace kivrel {

template <class TPos>
class TTagIndex {
public:
    static constexpr TPos None = std::numeric_limits<TPos>::max();
    static constexpr TPos NoName = None >> 1;

    // Text must end where scans end (at its first NUL byte, if any) and
    // stay alive as long as the index.
    explicit TTagIndex(std::string_view Text);

    std::string_view Text() const noexcept { return FText; }

    // The lead tags, in text order, by number 0 .. Count() - 1.
    TPos Count() const noexcept { return static_cast<TPos>(FTags.size()); }
    TPos End(TPos I) const noexcept { return FTags[I].End; }  // past its ">"
    // The "<" of an opening lead tag.
    TPos Pos(TPos I) const noexcept { return FTags[I].End - FNames[Name(I)].Length - 2; }
    bool IsClosing(TPos I) const noexcept { return (FTags[I].Name & ClosingBit) != 0; }
    // An opening tag's name number (see NameOf).
    TPos Name(TPos I) const noexcept { return FTags[I].Name & ~ClosingBit; }

    // For an opening lead tag, the lead tag of the stretch that holds the
    // closing tag balancing it; None when it is never closed. That closing
    // tag ends where its stretch ends.
    TPos Close(TPos I) const noexcept { return FTags[I].Close; }

    // The number of the name of some opening lead tag; NoName when Name is
    // no opening lead tag's name (such an element is never found).
    TPos NameOf(std::string_view Name) const noexcept;
    TPos NameCount() const noexcept { return static_cast<TPos>(FNames.size()); }

    // Whether lead tag I, as the first tag of a text that ends at byte
    // Bound, opens an element there: a tag that runs past Bound is none, and
    // neither is an element whose closing tag does.
    bool IsElementWithin(TPos I, TPos Bound) const noexcept {
        if (FTags[I].End > Bound || IsClosing(I)) return false;
        const TPos C = FTags[I].Close;
        return C != None && FTags[C].End <= Bound;
    }
    // The element's content: from past its opening tag to its closing tag.
    TPos ContentBegin(TPos I) const noexcept { return FTags[I].End; }
    TPos ContentEnd(TPos I) const noexcept {
        return FTags[FTags[I].Close].End - FNames[Name(I)].Length - 3;
    }
    // The first lead tag after the element, and the first inside it.
    TPos After(TPos I) const noexcept { return FTags[I].Close + 1; }
    TPos Inside(TPos I) const noexcept { return I + 1; }

    // Visits, in order, the top-level elements of the text that starts at
    // lead tag First (where a stretch starts, or at First itself) and ends
    // at byte Bound, each by its opening lead tag, until Visit returns
    // false or an element fails: a closing tag where an element should
    // begin, or one never closed by Bound, hides everything after it.
    template <class TVisit>
    void ForEachTopLevel(TPos First, TPos Bound, TVisit&& Visit) const {
        for (TPos I = First; I < Count() && IsElementWithin(I, Bound); I = After(I))
            if (!Visit(I)) return;
    }

private:
    static constexpr TPos ClosingBit = ~(None >> 1);

    struct TTag {
        TPos End;
        TPos Name;   // name number, with ClosingBit for a closing tag
        TPos Close;  // while balancing: the opening tag under it, if open
    };
    struct TNameEntry {
        TPos Pos, Length;  // of one occurrence in the text
    };
    // A nested tag that names a known name: where its "<" is, the lead tag
    // of its stretch, and its name.
    struct TNested {
        TPos Pos, Lead, Name;
    };

    TPos Intern(TPos Pos, TPos Length);
    TPos Find(std::string_view Name, uint64_t Hash) const noexcept;
    void Grow();
    void ResolveNested(const std::vector<TPos>& Nested, const std::vector<TPos>& NestedLead,
                       std::vector<TNested>& Resolved) const;
    void Balance(const std::vector<TNested>& Nested);

    std::string_view FText;
    std::vector<TTag> FTags;
    std::vector<TNameEntry> FNames;
    std::vector<TPos> FSlots;  // open addressing: name number + 1, 0 for empty
};

extern template class TTagIndex<uint32_t>;
extern template class TTagIndex<uint64_t>;

}  // namespace kivrel
