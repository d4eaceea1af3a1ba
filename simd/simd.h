// The one choice of instruction set for every vector and pixel kernel: the
// grid's node loop, the block warper's row loops and the slot blend. The CPU
// is asked once per process; the path is chosen once per start, and each
// subsystem turns it into its own kernels then.
#pragma once

#include <cstdint>

namespace tp {

// Every path gives the same bytes; they differ only in speed. A subsystem
// with no kernel of its own for a path uses its next narrower one (in the
// end its scalar one).
enum class SimdPath : uint8_t { Scalar, Sse2, Avx2, Neon };

inline constexpr SimdPath kSimdPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2,
                                          SimdPath::Neon};

// "scalar", "sse2", "avx2", "neon": the names TIDEPOOL_SIMD takes.
const char* SimdPathName(SimdPath path);

// The build has kernels for the path and this CPU (and its OS) can run them.
bool SimdPathAvailable(SimdPath path);

// Whether a kernel built for `kernel` may serve a start on `chosen`: the
// same path or a narrower one of its family (AVX2 includes SSE2; every path
// includes scalar), and one this CPU runs. A subsystem's kernel choice asks
// this for each kernel it has, widest first.
bool SimdKernelFits(SimdPath chosen, SimdPath kernel);

// The widest available path.
SimdPath BestSimdPath();

// The path named by `request` when it is known and available; anything else
// (null included) gives the best one.
SimdPath ChooseSimdPath(const char* request);

// ChooseSimdPath of the TIDEPOOL_SIMD environment variable, for one start.
SimdPath SimdPathForStart();

}  // namespace tp
