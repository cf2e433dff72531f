#include "Sheet.h"

namespace kivrel::check {

int RunSheet(const std::string&, const std::string&, TBuiltinLayout, std::ostream& Err) {
    Err << "kivrel-check: --sheet is not built yet\n";
    return 2;
}

}  // namespace kivrel::check
