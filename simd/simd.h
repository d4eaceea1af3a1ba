// The one choice of instruction set for every vector and pixel kernel: the
// grid's node loop, the block warper's row loops and the slot blend. The CPU
// is asked once per process; the path is chosen once per start, and each
// subsystem turns it into its own kernels then. simd/README.md lists every
// place a new kernel must be registered.
#pragma once

#include <cstdint>

namespace tp {

// Every path gives the same bytes; they differ only in speed. A subsystem
// with no kernel of its own for a path uses its next narrower one (in the
// end its scalar one).
enum class SimdPath : uint8_t { Scalar, Sse2, Avx2, Neon, Avx512 };

inline constexpr SimdPath kSimdPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2,
                                          SimdPath::Neon, SimdPath::Avx512};

// "scalar", "sse2", "avx2", "neon", "avx512": the names TIDEPOOL_SIMD takes.
// AVX-512 needs F, BW and VL (and an OS that saves the ZMM state).
const char* SimdPathName(SimdPath path);

// The build has kernels for the path and this CPU (and its OS) can run them.
bool SimdPathAvailable(SimdPath path);

// Whether a kernel built for `kernel` may serve a start on `chosen`: the
// same path or a narrower one of its family (AVX2 includes SSE2; every path
// includes scalar), and one this CPU runs. A subsystem's kernel choice asks
// this for each kernel it has, widest first.
bool SimdKernelFits(SimdPath chosen, SimdPath kernel);

// Whether this CPU (and its OS) runs FMA and AVX2 code: what the GNU C
// library asks before it takes the FMA builds of its float maths, whatever
// the path. The 64-bit Windows build's copy of those maths asks it too.
bool CpuRunsFmaAvx2();

// The widest available path.
SimdPath BestSimdPath();

// The path named by `request` when it is known and available; anything else
// (null included) gives the best one.
SimdPath ChooseSimdPath(const char* request);

// ChooseSimdPath of the TIDEPOOL_SIMD environment variable, for one start.
SimdPath SimdPathForStart();

// The kernels of one kind a subsystem has, one per path; null where it has
// none of its own. The entries of paths a build lacks are written with
// TP_SSE2_KERNEL and its likes, which give null there: these macros are the
// only place the build's paths are tested for a kernel choice (they see
// TIDEPOOL_HAVE_<PATH>, which only the core's files are given).
template <class Kernel>
struct KernelsByPath {
    Kernel scalar;  // never null
    Kernel sse2;
    Kernel avx2;
    Kernel neon;
    Kernel avx512 = nullptr;
};

// The kernel a start on `chosen` uses: the widest one that fits it
// (SimdKernelFits), in the end the scalar one.
template <class Kernel>
Kernel PickKernel(SimdPath chosen, const KernelsByPath<Kernel>& kernels) {
    if (kernels.avx512 != nullptr && SimdKernelFits(chosen, SimdPath::Avx512))
        return kernels.avx512;
    if (kernels.avx2 != nullptr && SimdKernelFits(chosen, SimdPath::Avx2)) return kernels.avx2;
    if (kernels.sse2 != nullptr && SimdKernelFits(chosen, SimdPath::Sse2)) return kernels.sse2;
    if (kernels.neon != nullptr && SimdKernelFits(chosen, SimdPath::Neon)) return kernels.neon;
    return kernels.scalar;
}

#if defined(TIDEPOOL_HAVE_SSE2)
#define TP_SSE2_KERNEL(kernel) (kernel)
#else
#define TP_SSE2_KERNEL(kernel) nullptr
#endif
#if defined(TIDEPOOL_HAVE_AVX2)
#define TP_AVX2_KERNEL(kernel) (kernel)
#else
#define TP_AVX2_KERNEL(kernel) nullptr
#endif
#if defined(TIDEPOOL_HAVE_NEON)
#define TP_NEON_KERNEL(kernel) (kernel)
#else
#define TP_NEON_KERNEL(kernel) nullptr
#endif
#if defined(TIDEPOOL_HAVE_AVX512)
#define TP_AVX512_KERNEL(kernel) (kernel)
#else
#define TP_AVX512_KERNEL(kernel) nullptr
#endif

}  // namespace tp
