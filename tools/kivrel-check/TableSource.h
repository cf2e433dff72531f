// The readable source of a key table: the menus as a tree, with captions in
// UTF-8, keystrokes as characters or named keys and links to roots by name.
// Read from YAML (SourceReader), written as YAML (SourceWriter), written as
// a key table text (TableWriter) and taken from a built table (SourceFromTable).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/BuiltinLayouts.h"
#include "keytable/KeyUnit.h"

namespace kivrel::check {

// A place in the source: 1-based line and column (columns count
// characters); Line 0 where there is none.
struct TSourcePlace {
    size_t Line = 0;
    size_t Column = 0;
};

// Text with its control characters (C0 and DEL, line breaks and NUL too)
// written as \xNN: a message on one line that quotes a file safely.
std::string WithoutControls(std::string_view Text);

// An error of a source, or of a table that cannot become one. Message is
// UTF-8; what() has it without control characters.
class ESourceError : public std::runtime_error {
public:
    ESourceError(const std::string& Message, TSourcePlace Place = {})
        : std::runtime_error(WithoutControls(Message)), FPlace(Place) {}
    TSourcePlace Place() const noexcept { return FPlace; }

private:
    TSourcePlace FPlace;
};

// One keystroke: a one-byte character that the layout types (written as
// that byte), or a key with modifiers (written as its code).
struct TSourceKey {
    bool IsChar = false;
    char Char = 0;          // code page 932, when IsChar
    TKeyStroke Stroke;      // when not IsChar
    TSourcePlace Place;
};

struct TSourceMenu;

struct TSourceSlot {
    std::string Caption;  // UTF-8, line breaks as LF
    std::vector<TSourceKey> Keys;
    std::unique_ptr<TSourceMenu> Menu;  // a sub-menu, or none
    std::string Go;                     // the root it leads to by name; empty: its own root
    TSourcePlace Place, CaptionPlace, GoPlace;

    // Nothing set: the default slot, which a table does not write.
    bool IsDefault() const { return Caption.empty() && Keys.empty() && !Menu && Go.empty(); }
};

struct TSourceMenu {
    std::array<TSourceSlot, 8> Slots;  // by direction, 0 up … 7 up-left
    TSourcePlace Place;
};

struct TSourceRoot {
    std::string Name;  // UTF-8
    TSourceMenu Menu;
    TSourcePlace Place;
};

struct TSourceTable {
    std::vector<TSourceRoot> Roots;  // Roots[N] becomes <rootN>
    // From SourceFromTable: what a build of the source writes otherwise
    // than the table had it (a character of two codes), one line each.
    std::vector<std::string> Notes;
};

// Menus nest at most this deep in a source (the YAML reader's own limit on
// nesting lies beyond it).
constexpr size_t MaxSourceDepth = 200;

// The direction's name (up, up-right, … up-left) and back; -1 for no name.
const char* DirectionName(size_t Direction);
int DirectionOf(const std::string& Name);

// The first character of Utf8 that code page 932 lacks, as "'é' (U+00E9)",
// and its byte offset in Offset; empty when it has them all.
std::string LackingCharacter(const std::string& Utf8, size_t* Offset = nullptr);

// Reads a UTF-8 YAML source. ESourceError with the place of the fault.
TSourceTable ReadSource(const std::string& Text);

// The source as YAML, in UTF-8.
std::string WriteSource(const TSourceTable& Table);

// The key table text (code page 932, CR LF) of Table; characters are
// checked against Layout. ESourceError with the place of the fault.
std::string WriteKeyTable(const TSourceTable& Table, TBuiltinLayout Layout);

// Whether Built, loaded from WriteKeyTable(Source), has the tree Source
// describes; the place of the first slot that differs otherwise. AsText
// compares captions as the characters they show, where a character code
// page 932 has twice is one.
std::optional<TSourcePlace> FirstDifference(const TSourceTable& Source, const TKeyToString& Built,
                                            TBuiltinLayout Layout, bool AsText = false);

// The source of Table, built from Text: keystrokes that a character of
// Layout types become that character; a root is named by the line of plain
// text right before its <rootN> (where --build writes the name) when that is
// at most 24 characters long, else after
// the caption of a slot that leads to it, else rootN. ESourceError (no
// place) for a caption holding bytes that are no code page 932 character,
// or menus nested deeper than MaxSourceDepth.
TSourceTable SourceFromTable(const TKeyToString& Table, TBuiltinLayout Layout, std::string_view Text = {});

}  // namespace kivrel::check
