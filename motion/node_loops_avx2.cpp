// The vector node loop with eight lanes, for machines with AVX2.
#include "motion/node_loop_kernel.h"

#if !defined(__AVX2__) || defined(__FMA__)
#error "build this file with AVX2 and without FMA"
#endif

namespace tp {

void NodeLoopKernelAvx2(const FrameTerms& frame, const float* weights, const NodeTerms& nodeTerms,
                        WarpNode* nodes) {
    vec::EvaluateNodes(frame, weights, nodeTerms, nodes);
}

}  // namespace tp
