// Shared helpers of the window tests: code page 932 words, key table
// texts written with ASCII stand-ins for the Japanese tag names, and the
// keys a recorded keystroke sequence pressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/RecordingKeyboard.h"

namespace kivrel::test {

// Code page 932 bytes of the words the tests need.
inline const std::string Nyuryoku = "\x93\xfc\x97\xcd";              // 入力
inline const std::string Shikibetsushi = "\x8e\xaf\x95\xca\x8e\x71";  // 識別子
inline const std::string RangeErrorBox =                                // 範囲チェックエラー.
    "\x94\xcd\x88\xcd\x83\x60\x83\x46\x83\x62\x83\x4e\x83\x47\x83\x89\x81\x5b.";
inline const std::string FOpenErrorBox =  // ファイル .\data\KeyTable2.ini は開けません.
    "\x83\x74\x83\x40\x83\x43\x83\x8b .\\data\\KeyTable2.ini \x82\xcd\x8a\x4a\x82\xaf\x82\xdc"
    "\x82\xb9\x82\xf1.";
inline const std::string EmptyFileErrorBox =  // .\data\KeyTable2.iniが存在しません.
    ".\\data\\KeyTable2.ini\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1.";
// The full path of the key table on the headless backend, and what each
// start-up box says below its first line.
inline const std::string FullTablePath = "C:\\Kivrel\\data\\KeyTable2.ini";
inline const std::string FOpenErrorDetail = "\nTried: " + FullTablePath;
inline const std::string EmptyFileDetail =
    "\n" + FullTablePath + " holds no text (it is empty, or its first byte is NUL).";
inline const std::string NoRoot0Detail =
    "\n" + FullTablePath + ": no <root0> among the top-level elements";

// The layout's direction names, Label0 ... Label7.
inline const std::vector<std::string> DirectionNames = {
    "\x8f\xe3",         "\x89\x45\x8f\xe3", "\x89\x45", "\x89\x45\x89\xba",
    "\x89\xba",         "\x8d\xb6\x89\xba", "\x8d\xb6", "\x8d\xb6\x8f\xe3",
};

// Text with "<IN", "</IN" spelled "<入力", "</入力" and "<ID>", "</ID>"
// spelled "<識別子>", "</識別子>".
inline std::string KeyTableText(std::string_view Source) {
    std::string Out;
    for (size_t I = 0; I < Source.size();) {
        auto Starts = [&](std::string_view S) { return Source.substr(I, S.size()) == S; };
        if (Starts("</IN")) {
            Out += "</" + Nyuryoku;
            I += 4;
        } else if (Starts("<IN")) {
            Out += "<" + Nyuryoku;
            I += 3;
        } else if (Starts("<ID>")) {
            Out += "<" + Shikibetsushi + ">";
            I += 4;
        } else if (Starts("</ID>")) {
            Out += "</" + Shikibetsushi + ">";
            I += 5;
        } else {
            Out += Source[I++];
        }
    }
    return Out;
}

// The non-modifier keys pressed, in order.
inline std::vector<int> PressedKeys(const std::vector<TKeyEvent>& Events) {
    std::vector<int> Keys;
    for (const auto& E : Events) {
        const bool Modifier = E.VirtualKey == 0x10 || E.VirtualKey == 0x11 ||
                              E.VirtualKey == 0x12 || E.VirtualKey == 0x15;
        if (!Modifier && !E.IsRelease()) Keys.push_back(E.VirtualKey);
    }
    return Keys;
}

}  // namespace kivrel::test
