#include "ui/AboutForm.h"

#include <string>

#include "base/KivrelVersion.h"

namespace kivrel {

TFormAbout* FormAbout = nullptr;

namespace {

TFormLayout BuildAboutFormLayout() {
    TFormLayout F;
    F.Name = "FormAbout";
    F.Caption = "About";
    F.Left = 0;
    F.Top = 0;
    F.Width = 311;
    F.Height = 176;
    F.Position = TPosition::poScreenCenter;
    F.Color = clBtnFace;
    F.Font = TFontLayout{UiFontName, 12, SHIFTJIS_CHARSET, clWindowText, {}};
    F.PixelsPerInch = 96;
    // Left-aligned, each as wide and high as its text, from the top.
    const auto Line = [](const char* Name, int32_t Left, int32_t Top, int32_t Width,
                         int32_t Height, TFontLayout Font, std::string Caption) {
        // Font and Caption arrive by value and are moved on, so the version text built for one
        // label is not copied again.
        return TLabelLayout{.Name = Name, .Left = Left, .Top = Top, .Width = Width,
                            .Height = Height, .Caption = std::move(Caption),
                            .Font = std::move(Font)};
    };
    F.Labels = {
        Line("LabelName", 16, 8, 98, 42, {"Times New Roman", 37, ANSI_CHARSET, clWindowText, {}},
             "Kivrel"),
        Line("LabelVersion", 208, 56, 71, 16, {UiFontName, 16, SHIFTJIS_CHARSET, clWindowText, {}},
             std::string("Ver. ") + ProgramVersion),
        Line("LabelCopyright", 56, 96, 200, 19,
             {UiFontName, 19, SHIFTJIS_CHARSET, clWindowText, {}}, "(C) 2026 Kivrel developers"),
    };
    return F;
}

}  // namespace

const TFormLayout& AboutFormLayout() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every form.
    static const TFormLayout Layout = BuildAboutFormLayout();
    return Layout;
}

TFormAbout::TFormAbout(TApplication& Application) : TForm(Application) {
    // Has to come before the lookups, which search for the controls this layout describes.
    LoadLayout(AboutFormLayout());
    LabelName = Field<TLabel>("LabelName");
    LabelVersion = Field<TLabel>("LabelVersion");
    LabelCopyright = Field<TLabel>("LabelCopyright");
}

}  // namespace kivrel
