#include "simd/simd.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define TP_CPU_X86 1
#endif

namespace tp {

namespace {

struct CpuFeatures {
    bool sse2 = false;
    bool avx2 = false;
    bool neon = false;
    bool avx512 = false;   // F, BW and VL, with the ZMM state saved
    bool fmaAvx2 = false;  // FMA and AVX2, with the YMM state saved
};

#if TP_CPU_X86
// The OS must save the YMM registers on a context switch, or AVX code would
// see them clobbered: OSXSAVE says XGETBV may be asked, and XCR0 bits 1 and 2
// say SSE and AVX state are saved.
bool OsSavesYmm(unsigned ecx1) {
    constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((ecx1 & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6u) == 6u;
}
// XCR0 bits 5 to 7: the opmask registers and both halves of the ZMM state.
bool OsSavesZmm() {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 0xE6u) == 0xE6u;
}
#endif

CpuFeatures ProbeCpu() {
    CpuFeatures f;
#if TP_CPU_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        f.sse2 = (edx & (1u << 26)) != 0;
        const bool ymm = OsSavesYmm(ecx);
        unsigned eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
        if (ymm && __get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7)) {
            f.avx2 = (ebx7 & (1u << 5)) != 0;
            f.fmaAvx2 = f.avx2 && (ecx & (1u << 12)) != 0;
            constexpr unsigned kF = 1u << 16, kBw = 1u << 30, kVl = 1u << 31;
            f.avx512 = f.avx2 && (ebx7 & (kF | kBw | kVl)) == (kF | kBw | kVl) && OsSavesZmm();
        }
    }
#elif defined(__aarch64__)
    f.neon = true;  // part of every AArch64 processor
#endif
    return f;
}

const CpuFeatures& Cpu() {
    static const CpuFeatures features = ProbeCpu();
    return features;
}

// Which paths this build has kernels for, as set by tidepool_simd_sources.
bool Built(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar:
            return true;
        case SimdPath::Sse2:
#if defined(TIDEPOOL_HAVE_SSE2)
            return true;
#else
            return false;
#endif
        case SimdPath::Avx2:
#if defined(TIDEPOOL_HAVE_AVX2)
            return true;
#else
            return false;
#endif
        case SimdPath::Neon:
#if defined(TIDEPOOL_HAVE_NEON)
            return true;
#else
            return false;
#endif
        case SimdPath::Avx512:
#if defined(TIDEPOOL_HAVE_AVX512)
            return true;
#else
            return false;
#endif
    }
    return false;
}

}  // namespace

const char* SimdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar:
            return "scalar";
        case SimdPath::Sse2:
            return "sse2";
        case SimdPath::Avx2:
            return "avx2";
        case SimdPath::Neon:
            return "neon";
        case SimdPath::Avx512:
            return "avx512";
    }
    return "scalar";
}

bool SimdPathAvailable(SimdPath path) {
    if (!Built(path)) return false;
    switch (path) {
        case SimdPath::Scalar:
            return true;
        case SimdPath::Sse2:
            return Cpu().sse2;
        case SimdPath::Avx2:
            return Cpu().avx2;
        case SimdPath::Neon:
            return Cpu().neon;
        case SimdPath::Avx512:
            return Cpu().avx512;
    }
    return false;
}

bool SimdKernelFits(SimdPath chosen, SimdPath kernel) {
    if (!SimdPathAvailable(kernel)) return false;
    const bool x86Wide = chosen == SimdPath::Avx2 || chosen == SimdPath::Avx512;
    return kernel == chosen || kernel == SimdPath::Scalar ||
           (x86Wide && kernel == SimdPath::Sse2) ||
           (chosen == SimdPath::Avx512 && kernel == SimdPath::Avx2);
}

bool CpuRunsFmaAvx2() {
    return Cpu().fmaAvx2;
}

SimdPath BestSimdPath() {
    for (SimdPath path : {SimdPath::Avx512, SimdPath::Avx2, SimdPath::Neon, SimdPath::Sse2}) {
        if (SimdPathAvailable(path)) return path;
    }
    return SimdPath::Scalar;
}

SimdPath ChooseSimdPath(const char* request) {
    if (request != nullptr) {
        for (SimdPath path : kSimdPaths) {
            if (std::strcmp(request, SimdPathName(path)) == 0 && SimdPathAvailable(path)) {
                return path;
            }
        }
    }
    return BestSimdPath();
}

SimdPath SimdPathForStart() {
    return ChooseSimdPath(std::getenv("TIDEPOOL_SIMD"));
}

}  // namespace tp
