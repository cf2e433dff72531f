#include "tools/kivrel-check/Build.h"

#include <memory>
#include <sstream>

#include "base/SysUtils.h"
#include "keytable/KeyTableText.h"
#include "keytable/KeyUnit.h"
#include "tools/kivrel-check/Check.h"
#include "tools/kivrel-check/CheckIo.h"
#include "tools/kivrel-check/SourceLint.h"
#include "tools/kivrel-check/TableSource.h"

namespace kivrel::check {

namespace {

std::string PlaceText(const std::string& Path, TSourcePlace P) {
    return P.Line == 0 ? Path : Path + ":" + std::to_string(P.Line) + ":" + std::to_string(P.Column);
}

// The table Text builds with Layout, in a table of the caller's.
void Load(const std::string& Text, TBuiltinLayout Layout, std::unique_ptr<TKeyToString>& Table) {
    TBuiltinKeyboard Keyboard(Layout);
    // The scope must surround the construction, where one-byte keys are looked up. It is declared
    // after Keyboard, so it ends before the keyboard it refers to is destroyed.
    TKeyboardScope Scope(Keyboard);
    Table = std::make_unique<TKeyToString>(KeyTableTextFromBytes(Text));
}

size_t SlotsWithKeys(const TKeyToString& T) {
    size_t N = 0;
    for (const auto& Node : T.Nodes())
        for (const auto& K : Node->Keys) N += K.empty() ? 0 : 1;
    return N;
}

}  // namespace

bool SourcesInThisBuild() { return true; }

int RunBuild(const std::string& OutPath, const std::string& SourcePath, TBuiltinLayout Layout,
             std::ostream& Out, std::ostream& Err, bool Strict) {
    std::string Bytes;
    try {
        Bytes = ReadFileBytes(SourcePath);
    } catch (const EFOpenError& E) {
        Err << SourcePath << ": cannot open the source: " << OpenFailure(E) << '\n';
        return 2;
    }
    std::unique_ptr<TKeyToString> Built;
    std::string Text;
    std::vector<TSourceWarning> Warnings;
    try {
        const TSourceTable Source = ReadSource(Bytes);
        RefuseKeysNoKeyHas(Source);
        Warnings = LikelyMistakes(Source);
        Text = WriteKeyTable(Source, Layout);
        try {
            Load(Text, Layout, Built);
        } catch (const Exception& E) {
            Err << SourcePath << ": the written table does not load: " << Cp932ToUtf8(E.Message()) << '\n';
            return 1;
        }
        if (const auto P = FirstDifference(Source, *Built, Layout)) {
            Err << PlaceText(SourcePath, *P) << ": the written table does not load as written here\n";
            return 1;
        }
    } catch (const ESourceError& E) {
        Err << PlaceText(SourcePath, E.Place()) << ": " << E.what() << '\n';
        return 1;
    }
    for (const TSourceWarning& W : Warnings)
        Err << PlaceText(SourcePath, W.Place) << ": warning: " << W.Message << '\n';
    if (Strict && !Warnings.empty()) {
        Err << SourcePath << ": not built: --strict and " << Warnings.size() << " warning"
            << (Warnings.size() == 1 ? "" : "s") << '\n';
        return 1;
    }
    if (int Failure = 0; !WriteFileAtomically(OutPath, Text, &Failure)) {
        Err << WriteFailure(OutPath, Failure) << '\n';
        return 2;
    }
    Out << OutPath << ": " << Built->Roots.size() << " roots, " << Built->Nodes().size() << " nodes, "
        << SlotsWithKeys(*Built) << " slots with keystrokes\n";
    return 0;
}

int RunSource(const std::string& OutPath, const std::string& TablePath, TBuiltinLayout Layout,
              std::ostream& Out, std::ostream& Err) {
    std::unique_ptr<TKeyToString> Table;
    {
        std::ostringstream Quiet;
        if (LoadTableForReport(TablePath, Layout, Table, Quiet) != 0) {
            // The check says where the table fails.
            std::ostringstream Ignored;
            return RunCheck(TablePath, Layout, false, Ignored, Err);
        }
    }
    std::string Yaml;
    std::vector<std::string> Notes;
    try {
        const TSourceTable Source = SourceFromTable(*Table, Layout, LoadKeyTableFile(TablePath));
        for (const TSourceWarning& W : KeysNoKeyHas(Source))
            Err << TablePath << ": warning: " << W.Message << "; --build refuses it\n";
        Notes = Source.Notes;
        Yaml = WriteSource(Source);
        // What a later --build of the file will do: read it, write the
        // table, load that, and find the tree it came from.
        const TSourceTable Again = ReadSource(Yaml);
        std::unique_ptr<TKeyToString> Rebuilt;
        Load(WriteKeyTable(Again, Layout), Layout, Rebuilt);
        if (FirstDifference(Again, *Table, Layout, !Notes.empty()) || FirstDifference(Again, *Rebuilt, Layout)) {
            Err << TablePath << ": the source would not build this table again\n";
            return 1;
        }
    } catch (const ESourceError& E) {
        Err << TablePath << ": " << E.what() << '\n';
        return 1;
    } catch (const Exception& E) {
        Err << TablePath << ": the source would not build: " << Cp932ToUtf8(E.Message()) << '\n';
        return 1;
    }
    if (int Failure = 0; !WriteFileAtomically(OutPath, Yaml, &Failure)) {
        Err << WriteFailure(OutPath, Failure) << '\n';
        return 2;
    }
    for (const std::string& N : Notes) Err << TablePath << ": note: " << N << '\n';
    Out << OutPath << ": the source of " << Table->Roots.size() << " roots, " << Table->Nodes().size()
        << " nodes\n";
    return 0;
}

}  // namespace kivrel::check
