// A direction of the stick, shared by the key table and the joystick
// decoders.
#pragma once

#include <cstdint>

namespace kivrel {

// -1 centre (no direction), 0 up, 1 up-right ... 7 up-left, clockwise.
using TDirection = int32_t;

}  // namespace kivrel
