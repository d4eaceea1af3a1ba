/*
 * Records device calls in a log, in order, and makes chosen ones fail, so that tests can check
 * both the sequence and the cleanup after an error. Texture and surface calls are logged by Admit,
 * the rest by the device's own methods. Creation, surface fetches and locks also go through
 * ShouldFail, which numbers them per operation and compares the number with what FailCall
 * registered. Textures stay in the list after their release, so an id remains a valid index and
 * the counts at the end can tell what is still held.
 */
#include "tests/support/fake_device.h"

#include <cstring>

namespace tp::test {

FakeTexture::FakeTexture(FakeDevice* owner_, int id_, uint32_t width_, uint32_t height_)
    : MemoryTexture(width_, height_, owner_, 0xCDCDCDCDu), id(id_) {}

// Returns whether the texture may go ahead with the call. The call is logged before the decision,
// so a refused lock appears in the log too. Unlocks and releases are always admitted and never
// numbered, so FailCall has no effect on them.
bool FakeDevice::Admit(MemoryTexture& texture, MemoryTexture::Call call, uint32_t argument) {
    using Call = MemoryTexture::Call;
    // The downcast holds because CreateTexture makes nothing but FakeTexture objects.
    const int id = static_cast<FakeTexture&>(texture).id;
    switch (call) {
        case Call::GetSurfaceLevel:
            calls.push_back({"GetSurfaceLevel", {argument}, {}, id, {}});
            return !ShouldFail("GetSurfaceLevel");
        case Call::LockRect:
            calls.push_back({"LockRect", {argument}, {}, id, {}});
            return !ShouldFail("LockRect");
        case Call::ReleaseTexture:
            calls.push_back({"ReleaseTexture", {}, {}, id, {}});
            break;
        case Call::UnlockRect:
            calls.push_back({"UnlockRect", {}, {}, id, {}});
            break;
        case Call::ReleaseSurface:
            calls.push_back({"ReleaseSurface", {}, {}, id, {}});
            break;
    }
    return true;
}

DeviceResult FakeDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    // The depth goes into the float list, and the integers keep the order flags, color, stencil.
    // The id -1 marks a call that concerns no texture.
    calls.push_back({"Clear", {flags, color, stencil}, {z}, -1, {}});
    return kDeviceOk;
}

DeviceResult FakeDevice::SetRenderState(RenderState state, uint32_t value) {
    calls.push_back({"SetRenderState", {static_cast<uint32_t>(state), value}, {}, -1, {}});
    return kDeviceOk;
}

DeviceResult FakeDevice::SetPixelShaderNone() {
    calls.push_back({"SetPixelShader", {}, {}, -1, {}});
    return kDeviceOk;
}

DeviceResult FakeDevice::SetTextureStageState(uint32_t stage, TextureStageState type,
                                              uint32_t value) {
    calls.push_back(
        {"SetTextureStageState", {stage, static_cast<uint32_t>(type), value}, {}, -1, {}});
    return kDeviceOk;
}

DeviceResult FakeDevice::SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) {
    calls.push_back({"SetSamplerState", {sampler, static_cast<uint32_t>(type), value}, {}, -1, {}});
    return kDeviceOk;
}

DeviceResult FakeDevice::SetTexture(uint32_t stage, Texture* texture) {
    // Unbinding with null is logged as -1, which no real texture has, since ids start at 0.
    const int id = texture != nullptr ? static_cast<FakeTexture*>(texture)->id : -1;
    calls.push_back({"SetTexture", {stage}, {}, id, {}});
    return kDeviceOk;
}

DeviceResult FakeDevice::SetFVF(uint32_t fvf) {
    calls.push_back({"SetFVF", {fvf}, {}, -1, {}});
    return kDeviceOk;
}

DeviceResult FakeDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                         const void* vertices, uint32_t stride) {
    DeviceCall call{
        "DrawPrimitiveUP", {static_cast<uint32_t>(type), primitiveCount, stride}, {}, -1, {}};
    // The vertices are copied because the caller's array need only last for the call. Primitives
    // that share edges, as in a fan or strip, need two vertices more than their count, so 2
    // primitives copy 4. With another stride the quad stays empty, since the layout is unknown.
    if (stride == sizeof(PresentVertex) && vertices != nullptr) {
        call.quad.resize(primitiveCount + 2);
        std::memcpy(call.quad.data(), vertices, call.quad.size() * sizeof(PresentVertex));
    }
    calls.push_back(std::move(call));
    return drawResult;
}

DeviceResult FakeDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, Format format, Pool pool,
                                       Texture** texture) {
    // The id is the index the texture will have in the list. A refused creation logs that id but
    // adds nothing, so the next one gets the same id again.
    const int id = static_cast<int>(textures.size());
    calls.push_back(
        {"CreateTexture",
         {width, height, levels, usage, static_cast<uint32_t>(format), static_cast<uint32_t>(pool)},
         {},
         id,
         {}});
    if (ShouldFail("CreateTexture")) {
        *texture = nullptr;
        return kDeviceFail;
    }
    // The list owns the texture through a pointer, so the raw pointer given to the caller stays
    // valid when the vector grows.
    textures.push_back(std::make_unique<FakeTexture>(this, id, width, height));
    *texture = textures.back().get();
    return kDeviceOk;
}

// Here n is 1-based and counts from the device's first such call, including those made before this
// one. Several failures can be registered side by side.
void FakeDevice::FailCall(const std::string& op, int n) {
    failures_.push_back({op, n});
}

// Each query advances the operation's count, so it must be asked exactly once per device call; a
// second query would shift the numbers that tests rely on. Only the exact number matches, so the
// call after a failed one succeeds again.
bool FakeDevice::ShouldFail(const std::string& op) {
    int count = 0;
    bool found = false;
    for (auto& [name, value] : counts_) {
        if (name == op) {
            count = ++value;
            found = true;
        }
    }
    if (!found) {
        counts_.push_back({op, 1});
        count = 1;
    }
    for (const Failure& failure : failures_) {
        if (failure.op == op && failure.n == count) return true;
    }
    return false;
}

// Counts what is in the log at present, refused calls included, and not the running numbers that
// ShouldFail keeps.
int FakeDevice::Count(const std::string& op) const {
    int n = 0;
    for (const DeviceCall& call : calls) n += call.op == op ? 1 : 0;
    return n;
}

int FakeDevice::LiveTextures() const {
    int n = 0;
    for (const auto& texture : textures) n += texture->textureRefs > 0 ? 1 : 0;
    return n;
}

// Adds up references, not textures: one surface fetched twice and never released counts as 2.
int FakeDevice::HeldSurfaces() const {
    int n = 0;
    for (const auto& texture : textures) n += texture->surfaceRefs;
    return n;
}

int FakeDevice::LockedSurfaces() const {
    int n = 0;
    for (const auto& texture : textures) n += texture->locked ? 1 : 0;
    return n;
}

FakeTexture* FakeDevice::TextureById(int id) const {
    // The negative test comes first, because -1 stands for no texture and would turn into a huge
    // index in the cast.
    return id >= 0 && id < static_cast<int>(textures.size())
               ? textures[static_cast<size_t>(id)].get()
               : nullptr;
}

// Drops the counts directly, so nothing is logged and the texture objects stay in place for
// pointers still held to them.
void FakeDevice::ReleaseEverything() {
    for (auto& texture : textures) {
        texture->locked = false;
        texture->surfaceRefs = 0;
        texture->textureRefs = 0;
    }
}

}  // namespace tp::test
