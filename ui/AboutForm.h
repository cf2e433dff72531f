// The About window: the program's name, version and rights notice. Shown
// from the main window's menu; closing it only hides it.
#pragma once

#include "ui/forms/Forms.h"

namespace kivrel {

class TFormAbout : public TForm {
public:
    explicit TFormAbout(TApplication& Application);

    TLabel* LabelName = nullptr;
    TLabel* LabelVersion = nullptr;
    TLabel* LabelCopyright = nullptr;
};

extern TFormAbout* FormAbout;

// The About window's layout, designed at 96 ppi.
const TFormLayout& AboutFormLayout();

}  // namespace kivrel
