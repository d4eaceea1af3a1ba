// The 64-bit Windows build's sinf, cosf and powf: newlib's copy of the code
// the GNU C library runs, built twice (motion/CMakeLists.txt). That library
// takes the FMA build when the CPU runs FMA and AVX2 and the plain one
// otherwise; so does this, so that both round alike on any one CPU.
#include "motion/single_math.h"
#include "simd/simd.h"

extern "C" {
float tp_newlib_sinf_plain(float);
float tp_newlib_cosf_plain(float);
float tp_newlib_powf_plain(float, float);
float tp_newlib_sinf_fma(float);
float tp_newlib_cosf_fma(float);
float tp_newlib_powf_fma(float, float);
}

namespace tp {

namespace {

bool UseFma() {
    static const bool fma = CpuRunsFmaAvx2();
    return fma;
}

}  // namespace

float NewlibSinF(float a) {
    return UseFma() ? tp_newlib_sinf_fma(a) : tp_newlib_sinf_plain(a);
}

float NewlibCosF(float a) {
    return UseFma() ? tp_newlib_cosf_fma(a) : tp_newlib_cosf_plain(a);
}

float NewlibPowF(float base, float exponent) {
    return UseFma() ? tp_newlib_powf_fma(base, exponent) : tp_newlib_powf_plain(base, exponent);
}

}  // namespace tp
