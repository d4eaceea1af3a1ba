// The floating-point bracket around the warp field: single precision, round
// to nearest and no traps, so every build rounds the motion alike.
#pragma once

#include <cstdint>

namespace tp {

// The floating-point mode saved by EnterWarpFloatMode.
struct FloatMode {
    uint32_t x87ControlWord;  // x86 only
    uint32_t mxcsr;           // x86 only
    int fenvRounding;         // elsewhere: the <cfenv> rounding mode
    bool changed;             // false: the mode was already right, nothing to restore
};

// Switches to single precision, round to nearest, all exceptions masked, and
// returns the mode that was in force (changed is false when it already was).
FloatMode EnterWarpFloatMode();
// Loads a mode saved by EnterWarpFloatMode (or CurrentFloatMode).
void LeaveWarpFloatMode(const FloatMode& previous);
// The mode in force now; changed is false.
FloatMode CurrentFloatMode();

}  // namespace tp
