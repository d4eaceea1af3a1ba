// Single-precision elementary functions: every argument is a float and every
// result is rounded to float, whatever the unit's precision setting.
//
// Linux takes the GNU C library's. mingw-w64's sinf, cosf and powf are x87
// code: powf loses bits in the warp float mode's single precision, and even
// at full precision none of them rounds as the GNU C library does, so the
// 64-bit Windows build takes that library's own algorithms instead (Arm's
// code, which newlib carries as well; motion/newlib_maths.cpp), and draws the
// same bytes as Linux. The 32-bit DLL keeps its C library's, so that its
// output stays as it is.
#pragma once

#include <cmath>

namespace tp {

#if defined(_WIN64)
float NewlibSinF(float a);
float NewlibCosF(float a);
float NewlibPowF(float base, float exponent);
#endif

inline float SinF(float a) {
#if defined(_WIN64)
    return NewlibSinF(a);
#else
    return std::sin(a);
#endif
}
inline float CosF(float a) {
#if defined(_WIN64)
    return NewlibCosF(a);
#else
    return std::cos(a);
#endif
}
inline float PowF(float base, float exponent) {
#if defined(_WIN64)
    return NewlibPowF(base, exponent);
#else
    return std::pow(base, exponent);
#endif
}
inline float SqrtF(float a) {
    return std::sqrt(a);
}
// The arctangent of a / b in the quadrant of the point (b, a); a comes first.
// Only the reference node loop takes it; the vector loops have their own.
inline float Atan2F(float a, float b) {
    return std::atan2(a, b);
}

}  // namespace tp
