// Creation, per-frame state, presentation and release of the two render
// targets.
#include "shell/render_targets.h"

#include <cstddef>
#include <cstring>

namespace tp {

namespace {

// Size from qualityLevel; an unknown level becomes 0 and stays.
void ComputeTargetSize(Tunables& tunables, int32_t* width, int32_t* height) {
    // Halving is integer division: a 640 x 480 base gives 320 x 240 at level 1 and 160 x 120 at
    // level 2. A base side under 4 gives 0 at level 2, which MakeTargets turns into a failure.
    switch (tunables.qualityLevel) {
        case 0:
            *width = tunables.baseWidth;
            *height = tunables.baseHeight;
            break;
        case 1:
            *width = tunables.baseWidth / 2;
            *height = tunables.baseHeight / 2;
            break;
        case 2:
            *width = tunables.baseWidth / 4;
            *height = tunables.baseHeight / 4;
            break;
        default:
            tunables.qualityLevel = 0;
            *width = tunables.baseWidth;
            *height = tunables.baseHeight;
            break;
    }
}

// The result has three forms: both members null (no texture or no surface), surface alone (the
// lock failed), or both set. The surface is stored before the lock is tried, so its reference
// reaches UnlockTarget even when the lock fails. Hand every result to UnlockTarget.
LockedTarget LockTarget(Texture* texture) {
    LockedTarget target;
    if (texture == nullptr) return target;
    Surface* surface = nullptr;
    if (Failed(texture->GetSurfaceLevel(0, &surface)) || surface == nullptr) return target;
    target.surface = surface;
    LockedRect locked{};
    if (!Failed(surface->LockRect(&locked, 0))) target.bits = static_cast<uint32_t*>(locked.bits);
    return target;
}

bool MakeTargets(RenderTargets& targets, Device* device, Tunables& tunables, int32_t w, int32_t h);

void UnlockTarget(LockedTarget& target) {
    if (target.surface == nullptr) return;
    if (target.bits != nullptr) target.surface->UnlockRect();
    target.surface->Release();
    // Resetting the record makes a second call on it do nothing.
    target = LockedTarget{};
}

}  // namespace

const char* FrameSizeRefusal(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return "a frame needs a width and a height of at least 1";
    if (width > kMaxFrameSide || height > kMaxFrameSide)
        return "a frame's side is at most 16384 pixels";
    // Runs after the side check, so the product is at most 16384 x 16384 and cannot overflow.
    // 16384 x 2025 is exactly 33,177,600 and passes; 16384 x 2026 is refused.
    if (width * height > kMaxFramePixels)
        return "a frame is at most 7680 x 4320 pixels (33,177,600) in all";
    return nullptr;
}

bool CreateRenderTargets(RenderTargets& targets, Device* device, Tunables& tunables, int32_t width,
                         int32_t height) {
    // Targets still held from an active run or a failed start would
    // otherwise be overwritten and leak.
    ReleaseRenderTargets(targets);
    // A failure can leave one or both textures in targets; the next create or ReleaseRenderTargets
    // frees them.
    return MakeTargets(targets, device, tunables, width, height);
}

namespace {

// Source row (or column) of destination row d when `from` rows are shown on
// `to`: the one under the destination's centre.
int32_t ResampleIndex(int32_t d, int32_t from, int32_t to) {
    // This is (d + 0.5) * from / to in whole numbers. From 4 rows to 2, d = 0 and 1 give 1 and 3;
    // from 2 to 4, d = 0 to 3 give 0, 0, 1, 1. For d below `to` the result stays below `from`, so
    // no read passes the last row.
    return static_cast<int32_t>((int64_t{2} * d + 1) * from / (int64_t{2} * to));
}

}  // namespace

// The new pair is built completely before the old one is released, so both exist for a while and a
// failure leaves the run's targets as they were.
bool ResizeRenderTargets(RenderTargets& targets, Device* device, int32_t width, int32_t height,
                         uint32_t frameCounter) {
    // Also keeps MakeTargets from falling back to the quality level's size, which it does when a
    // side is not positive; so `unused` is never consulted.
    if (FrameSizeRefusal(width, height) != nullptr) return false;
    RenderTargets fresh;
    Tunables unused;
    if (!MakeTargets(fresh, device, unused, width, height)) {
        // MakeTargets may have created textures before it failed, and `fresh` has no destructor to
        // release them.
        ReleaseRenderTargets(fresh);
        return false;
    }
    // The next frame is frameCounter + 1; its previous target is the one
    // frameCounter drew and showed.
    const uint32_t shown = NextTarget(frameCounter);
    // With frameCounter 6, shown is 1, and frame 7 reads PreviousTarget(7) = 1, so the picture
    // must land at the same index in the new pair.
    LockedTarget from = LockTarget(targets.texture[shown]);
    LockedTarget to = LockTarget(fresh.texture[shown]);
    // When either lock fails the copy is skipped and the resize still succeeds; the next frame
    // then starts from the black that MakeTargets wrote.
    if (from.bits != nullptr && to.bits != nullptr) {
        const int32_t oldW = targets.targetWidth, oldH = targets.targetHeight;
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* src = from.bits + ptrdiff_t{ResampleIndex(y, oldH, height)} * oldW;
            uint32_t* dst = to.bits + ptrdiff_t{y} * width;
            for (int32_t x = 0; x < width; ++x) dst[x] = src[ResampleIndex(x, oldW, width)];
        }
    }
    UnlockTarget(to);
    UnlockTarget(from);
    ReleaseRenderTargets(targets);
    // A plain copy hands over the two texture references, so `fresh` must not be released
    // afterwards.
    targets = fresh;
    return true;
}

namespace {

bool MakeTargets(RenderTargets& targets, Device* device, Tunables& tunables, int32_t w, int32_t h) {
    // Both sides must be positive to count: 800 x 0 takes the quality level's size, just as 0 x 0
    // does.
    if (w > 0 && h > 0) {
        targets.targetWidth = w;
        targets.targetHeight = h;
    } else {
        ComputeTargetSize(tunables, &targets.targetWidth, &targets.targetHeight);
    }
    const int32_t width = targets.targetWidth, height = targets.targetHeight;
    if (width <= 0 || height <= 0) return false;

    for (int i = 0; i < 2; ++i) {
        if (Failed(device->CreateTexture(static_cast<uint32_t>(width),
                                         static_cast<uint32_t>(height), 1, kUsageDynamic,
                                         Format::A8R8G8B8, Pool::Default, &targets.texture[i])) ||
            targets.texture[i] == nullptr) {
            // Nulled so that a later ReleaseRenderTargets does not call Release on whatever a
            // failed call left here.
            targets.texture[i] = nullptr;
            return false;  // created targets stay referenced until Stop
        }
    }

    Surface* surface[2] = {nullptr, nullptr};
    LockedRect locked[2] = {};
    bool isLocked[2] = {false, false};
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
        if (Failed(targets.texture[i]->GetSurfaceLevel(0, &surface[i])) || surface[i] == nullptr) {
            surface[i] = nullptr;
            ok = false;
        } else if (Failed(surface[i]->LockRect(&locked[i], 0)) || locked[i].bits == nullptr) {
            ok = false;
        } else {
            isLocked[i] = true;
        }
    }
    if (ok) {
        // Four bytes per A8R8G8B8 pixel, multiplied as size_t. Zero clears alpha as well as
        // colour.
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
        std::memset(locked[0].bits, 0, bytes);
        std::memset(locked[1].bits, 0, bytes);
    }
    // Target 1's surface first, then target 0's: the reverse of the locks, as
    // every frame undoes its two locks, so that the host's device sees one
    // nesting throughout (the call order is fixed, and the tests hold it).
    for (int i = 1; i >= 0; --i) {
        if (surface[i] == nullptr) continue;
        // If target 1's lock failed, its surface is only released, while target 0's is unlocked
        // and then released.
        if (isLocked[i]) surface[i]->UnlockRect();
        surface[i]->Release();
    }
    return ok;
}

}  // namespace

// Clears depth only, then sets up a plain copy: no depth test, blending or lighting, and stage 0
// passes the texture's colour on alone, so the quad's white vertices do not tint it. Disabling
// stage 1 ends the chain there.
void SetFrameState(Device* device) {
    device->Clear(kClearZBuffer, 0, 1.0f, 0);
    device->SetRenderState(RenderState::Lighting, 0);
    device->SetRenderState(RenderState::Ambient, 0xFFFFFFFFu);
    device->SetRenderState(RenderState::ZEnable, kZBufferFalse);
    device->SetRenderState(RenderState::ZWriteEnable, 0);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0);
    device->SetRenderState(RenderState::FillMode, kFillSolid);
    device->SetPixelShaderNone();
    device->SetTextureStageState(0, TextureStageState::ColorOp, kTextureOpSelectArg1);
    device->SetTextureStageState(0, TextureStageState::ColorArg1, kTextureArgTexture);
    device->SetTextureStageState(0, TextureStageState::AlphaOp, kTextureOpDisable);
    device->SetTextureStageState(1, TextureStageState::ColorOp, kTextureOpDisable);
    device->SetTextureStageState(1, TextureStageState::AlphaOp, kTextureOpDisable);
}

// Needs the same frameCounter that LockFrameTargets got, and the targets unlocked again before the
// draw.
DeviceResult PresentFrame(Device* device, const RenderTargets& targets, uint32_t frameCounter,
                          int32_t viewWidth, int32_t viewHeight) {
    device->SetTexture(0, targets.texture[NextTarget(frameCounter)]);

    const float w = static_cast<float>(viewWidth);
    const float h = static_cast<float>(viewHeight);
    // Corners are in view pixels and texture coordinates run from 0 to 1, so a target of any size
    // stretches over the whole view. The fan draws corners 0, 1, 2 and then 0, 2, 3.
    const PresentVertex quad[4] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
        {w, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
        {w, h, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f},
        {0.0f, h, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
    };

    // Clamping keeps the linear filter from blending an edge with the opposite one, as wrapping
    // would.
    device->SetSamplerState(0, SamplerState::AddressU, kAddressClamp);
    device->SetSamplerState(0, SamplerState::AddressV, kAddressClamp);
    device->SetSamplerState(0, SamplerState::MagFilter, kFilterLinear);
    device->SetSamplerState(0, SamplerState::MinFilter, kFilterLinear);
    device->SetFVF(kPresentFvf);
    return device->DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, quad, sizeof(PresentVertex));
}

void ReleaseRenderTargets(RenderTargets& targets) {
    // Taken by reference so that the null is written back to the array, which makes a repeated
    // release harmless. The size fields keep their values.
    for (Texture*& texture : targets.texture) {
        if (texture != nullptr) texture->Release();
        texture = nullptr;
    }
}

// The roles swap every frame: counter 4 reads target 0 and writes 1, counter 5 reads 1 and writes
// 0. Either lock can fail on its own, so check both bits pointers, and call UnlockFrameTargets in
// every case.
LockedFrame LockFrameTargets(const RenderTargets& targets, uint32_t frameCounter) {
    LockedFrame frame;
    frame.previous = LockTarget(targets.texture[PreviousTarget(frameCounter)]);
    frame.next = LockTarget(targets.texture[NextTarget(frameCounter)]);
    return frame;
}

void UnlockFrameTargets(LockedFrame& frame) {
    UnlockTarget(frame.next);
    UnlockTarget(frame.previous);
}

}  // namespace tp
