#include "keytable/KeyTableText.h"

#include "base/SysUtils.h"

namespace kivrel {

std::string KeyTableTextFromBytes(std::string_view Bytes) { return JoinLines(SplitLines(Bytes)); }

}  // namespace kivrel
