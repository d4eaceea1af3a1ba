// Single-precision elementary functions: every argument is a float and every
// result is rounded to float, whatever the unit's precision setting.
#pragma once

#include <cmath>

namespace tp {

inline float SinF(float a) {
    return std::sin(a);
}
inline float CosF(float a) {
    return std::cos(a);
}
inline float PowF(float base, float exponent) {
    return std::pow(base, exponent);
}
inline float SqrtF(float a) {
    return std::sqrt(a);
}
// The arctangent of a / b in the quadrant of the point (b, a); a comes first.
inline float Atan2F(float a, float b) {
    return std::atan2(a, b);
}

}  // namespace tp
