#include "app/Kivrel.h"

#include "keyboard/KeyboardSystem.h"
#include "ui/AboutForm.h"
#include "ui/MainForm.h"
#include "ui/forms/Forms.h"

namespace kivrel {

int RunKivrel(const TFormBackend& Backend) {
    TKeyboardScope Keyboard(Backend.Keyboard);
    TApplication Application(Backend);
    // Whatever escapes start-up is shown like any other error; the program
    // still ends normally.
    Application.Guard([&] {
        Application.Initialize();
        Application.SetTitle("Kivrel");
        Application.CreateForm(FormMain);
        Application.CreateForm(FormAbout);
        Application.Run();
    });
    Application.DestroyForms();
    return 0;
}

}  // namespace kivrel
