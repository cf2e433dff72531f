#include "Cost.h"

namespace kivrel::check {

int RunCostReport(const std::string&, const std::string&, TBuiltinLayout, std::ostream&,
                  std::ostream& Err) {
    Err << "kivrel-check: --cost is not built yet\n";
    return 2;
}

}  // namespace kivrel::check
