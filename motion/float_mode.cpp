// The warp float mode on x86 (x87 control word and MXCSR) and elsewhere
// (<cfenv> rounding).
#include "motion/float_mode.h"

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TP_X86_FLOAT_MODE 1
#else
#include <cfenv>
#endif

namespace tp {

#if defined(TP_X86_FLOAT_MODE)

namespace {

// x87: exception masks in bits 0-5, precision in 8-9 (00 single), rounding
// in 10-11 (00 nearest).
constexpr uint32_t kX87Masks = 0x003F;
constexpr uint32_t kX87PrecisionRounding = 0x0F00;
// MXCSR: exception masks in bits 7-12, rounding in 13-14 (00 nearest).
constexpr uint32_t kMxcsrMasks = 0x1F80;
constexpr uint32_t kMxcsrRounding = 0x6000;

uint32_t ReadX87() {
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void WriteX87(uint32_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

}  // namespace

FloatMode CurrentFloatMode() {
    FloatMode mode{};
    mode.x87ControlWord = ReadX87();
    mode.mxcsr = _mm_getcsr();
    return mode;
}

FloatMode EnterWarpFloatMode() {
    FloatMode previous = CurrentFloatMode();
    const uint32_t x87 = (previous.x87ControlWord & ~kX87PrecisionRounding) | kX87Masks;
    const uint32_t mxcsr = (previous.mxcsr & ~kMxcsrRounding) | kMxcsrMasks;
    previous.changed = x87 != previous.x87ControlWord || mxcsr != previous.mxcsr;
    if (x87 != previous.x87ControlWord) WriteX87(x87);
    if (mxcsr != previous.mxcsr) _mm_setcsr(mxcsr);
    return previous;
}

void LeaveWarpFloatMode(const FloatMode& previous) {
    WriteX87(previous.x87ControlWord);
    _mm_setcsr(previous.mxcsr);
}

#else

// No precision setting here; floats are computed as floats, and traps are
// off by default, so only the rounding is ours to set.
FloatMode CurrentFloatMode() {
    FloatMode mode{};
    mode.fenvRounding = std::fegetround();
    return mode;
}

FloatMode EnterWarpFloatMode() {
    FloatMode previous = CurrentFloatMode();
    previous.changed = previous.fenvRounding != FE_TONEAREST;
    if (previous.changed) std::fesetround(FE_TONEAREST);
    return previous;
}

void LeaveWarpFloatMode(const FloatMode& previous) {
    std::fesetround(previous.fenvRounding);
}

#endif

}  // namespace tp
