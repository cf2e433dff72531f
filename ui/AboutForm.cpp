#include "AboutForm.h"

namespace kivrel {

TFormAbout* FormAbout = nullptr;

namespace {

// "ＭＳ Ｐゴシック"
const char* const UiFontName = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

TLabelLayout AboutLabel(const char* Name, int32_t Left, int32_t Top, int32_t Width,
                        int32_t Height, TFontLayout Font, const char* Caption) {
    TLabelLayout L;
    L.Name = Name;
    L.Left = Left;
    L.Top = Top;
    L.Width = Width;
    L.Height = Height;
    L.Alignment = TAlignment::taLeftJustify;
    L.AutoSize = true;
    L.Layout = TTextLayout::tlTop;
    L.Caption = Caption;
    L.Font = std::move(Font);
    return L;
}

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
    F.Labels = {
        AboutLabel("LabelName", 16, 8, 98, 42,
                   TFontLayout{"Times New Roman", 37, ANSI_CHARSET, clWindowText, {}}, "Kivrel"),
        AboutLabel("LabelVersion", 208, 56, 71, 16,
                   TFontLayout{UiFontName, 16, SHIFTJIS_CHARSET, clWindowText, {}}, "Ver. 0.0.1"),
        AboutLabel("LabelCopyright", 56, 96, 200, 19,
                   TFontLayout{UiFontName, 19, SHIFTJIS_CHARSET, clWindowText, {}},
                   "(C) 2026 Kivrel developers"),
    };
    return F;
}

}  // namespace

const TFormLayout& AboutFormLayout() {
    static const TFormLayout Layout = BuildAboutFormLayout();
    return Layout;
}

TFormAbout::TFormAbout(TApplication& Application) : TForm(Application) {
    LoadLayout(AboutFormLayout());
    LabelName = Field<TLabel>("LabelName");
    LabelVersion = Field<TLabel>("LabelVersion");
    LabelCopyright = Field<TLabel>("LabelCopyright");
}

}  // namespace kivrel
