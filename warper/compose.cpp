// One frame: a block per pair of grid steps, over pixels the caller locked.
#include "warper/compose.h"

#include "motion/float_mode.h"
#include "motion/single_math.h"
#include "warper/cubic_span.h"

namespace tp {

namespace {

const PaddedImage* PaddedImageOf(ComposeState& state, const FramePixels& frame) {
    // Made at the start for the run's N; a frame of another N pads nothing.
    if (state.padded.log2() != frame.imageLog2) return nullptr;
    // The pointer catches a switch to another image and the change count catches new pixels at the
    // same address; either one alone could leave a stale copy in use.
    if (!state.paddedValid || state.paddedPixels != frame.image ||
        state.paddedChangeCount != frame.imageChangeCount) {
        state.kernels.pad(frame.image, &state.padded);
        state.paddedPixels = frame.image;
        state.paddedChangeCount = frame.imageChangeCount;
        state.paddedValid = true;
    }
    return &state.padded;
}

}  // namespace

bool PrepareCompose(ComposeState& state, int imageLog2) {
    // Cleared even when the buffer is kept, since a matching pointer and count would otherwise let
    // the old contents pass as current.
    state.paddedValid = false;
    return state.padded.Resize(imageLog2);
}

void FeedbackWeights(int32_t motionBlurLevel, float* feedbackWeight, float* prevWeight,
                     float* texelWeight) {
    // Level 10 gives level and power 1 and feedback 0.97, hence weights of about 247.35 and 7.65,
    // which PrepareFrameBlocks later truncates to 247 and 7.
    const float level = static_cast<float>(motionBlurLevel) * 0.1f;
    const float power = PowF(level, 0.27f);
    const float feedback = power * 0.97f;
    *feedbackWeight = feedback;
    *texelWeight = (1.0f - feedback) * 255.0f;
    *prevWeight = feedback * 255.0f;
}

int32_t BlockEdge(int gridIndex, int32_t size, int gridSpan) {
    // The product is formed in 64 bits so a large size cannot overflow it. With size 100 and
    // gridSpan 34, indices 0, 2 and 4 give 0, 5 and 11, so block widths can differ by a pixel.
    return static_cast<int32_t>(int64_t{gridIndex} * size / gridSpan);
}

void TakeFeedbackWeights(ComposeState& state, int32_t motionBlurLevel) {
    FeedbackWeights(motionBlurLevel, &state.feedbackWeight, &state.prevWeight, &state.texelWeight);
}

void BuildFrameInWarpFloatMode(MotionState& motion, ComposeState& compose, const Tunables& tunables,
                               int32_t width, int32_t height) {
    TakeParamsInCallerFloatMode(motion, tunables);
    const FloatMode caller = EnterWarpFloatMode();
    BuildWarpGrid(motion, tunables, width, height);
    TakeFeedbackWeights(compose, tunables.motionBlurLevel);
    // Restores the mode only if entering changed it; an early return added above would skip this.
    if (caller.changed) LeaveWarpFloatMode(caller);
}

// On false, blocks is left as it was, so its contents must not be drawn.
bool PrepareFrameBlocks(ComposeState& state, const WarpGrid& grid, const FramePixels& frame,
                        const Tunables& tunables, FrameBlocks* blocks) {
    // A failed lock gives a null frame: no block may touch its pointer.
    if (frame.imageLog2 < kMinImageLog2 || frame.imageLog2 > kMaxImageLog2 ||
        frame.imageWidth != int32_t{1} << frame.imageLog2 ||
        frame.imageHeight != frame.imageWidth || frame.image == nullptr ||
        frame.previous == nullptr || frame.next == nullptr) {
        return false;
    }
    const RowKernels& rows = *state.kernels.rows;
    BlockJob& job = blocks->job;
    job = BlockJob{};
    job.image = frame.image;
    job.imageLog2 = frame.imageLog2;
    // This may rewrite the shared copy, so it happens once here, before blocks are handed out. A
    // null result sends packed loops to the scalar ones.
    job.padded = rows.readsPadded ? PaddedImageOf(state, frame) : nullptr;
    job.previous = frame.previous;
    job.destination = frame.next;
    job.stride = frame.width;
    // A weight below 1 truncates to 0, and the sample is then copied without blending.
    job.prevWeight = TruncateToInt32(state.prevWeight);
    job.texelWeight = TruncateToInt32(state.texelWeight);
    job.bilinear = tunables.bilinearSampling;
    // The grid is held by pointer, as the padded copy in state is, so both must stay alive and
    // unchanged until the last block is drawn.
    blocks->grid = &grid;
    blocks->rows = &rows;
    blocks->width = frame.width;
    blocks->height = frame.height;
    return true;
}

// A block spans two grid steps, corner to corner.
void ComposeBlocks(const FrameBlocks& blocks, int first, int end) {
    // Each call changes its own copy of the job, so ranges running at once never share nodes or
    // bounds.
    BlockJob job = blocks.job;
    const WarpGrid& grid = *blocks.grid;
    for (int b = first; b < end; ++b) {
        // With 17 block columns, block 18 is column 1 of row 1: gx and gy are both 2, and its
        // corners are nodes 2 and 4 each way.
        const int gx = 2 * (b % kBlockColumns);
        const int gy = 2 * (b / kBlockColumns);
        job.y0 = BlockEdge(gy, blocks.height, kGridSpanRows);
        job.y1 = BlockEdge(gy + 2, blocks.height, kGridSpanRows);
        job.x0 = BlockEdge(gx, blocks.width, kGridSpanColumns);
        job.x1 = BlockEdge(gx + 2, blocks.width, kGridSpanColumns);
        job.topLeft = grid.node[gx][gy];
        job.topRight = grid.node[gx + 2][gy];
        job.bottomLeft = grid.node[gx][gy + 2];
        job.bottomRight = grid.node[gx + 2][gy + 2];
        WarpBlockDispatch(*blocks.rows, job);
    }
}

void ComposeFrame(ComposeState& state, const WarpGrid& grid, const FramePixels& frame,
                  const Tunables& tunables) {
    FrameBlocks blocks;
    if (PrepareFrameBlocks(state, grid, frame, tunables, &blocks))
        ComposeBlocks(blocks, 0, kFrameBlocks);
}

}  // namespace tp
