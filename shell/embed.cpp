// The in-process API: a thin layer over the lifecycle the exports use.
#include "tidepool/embed.h"

#include "platform/platform.h"
#include "shell/state.h"
#include "textures/image_header.h"

namespace tp {

Session::Session() : saved_(gPlatform) {
    SaverLoad();
}

Session::Session(const Tunables& tunables) : Session() {
    gSaver.tunables = tunables;
}

Session::Session(const Tunables& tunables, const Platform& platform) : Session(tunables) {
    gPlatform = platform;
    swapped_ = true;
}

Session::~Session() {
    SaverUnload();
    if (swapped_) gPlatform = saved_;
}

int32_t Session::Create(const HostProperties& properties) {
    return SaverCreate(&properties);
}

int32_t Session::Begin() {
    return SaverBegin();
}

int32_t Session::Render() {
    return SaverRender();
}

void Session::Stop() {
    SaverStop();
}

const Tunables& Session::tunables() const {
    return gSaver.tunables;
}

bool Session::ListImages(const char* moduleDirectory, std::string* folder,
                         std::vector<std::string>* paths) {
    paths->clear();
    TextureState& textures = gSaver.textures;
    if (!FormImageFolder(moduleDirectory != nullptr ? moduleDirectory : "", textures.imageFolder)) {
        ClearCatalogue(textures.slots);
        folder->clear();
        return false;
    }
    ScanImageFolder(textures.slots, textures.imageFolder);
    folder->assign(textures.imageFolder);
    for (const ImagePathNode* node = textures.slots.head; node != nullptr; node = node->next) {
        paths->emplace_back(node->path);
    }
    return true;
}

bool ImageFolderOf(const char* moduleDirectory, std::string* folder) {
    char formed[kImageFolderSize];
    const bool fits = FormImageFolder(moduleDirectory != nullptr ? moduleDirectory : "", formed);
    folder->assign(fits ? formed : "");
    return fits;
}

ImageProbe ProbeImageHeader(const uint8_t* bytes, size_t size, const char* path) {
    const ImageHeader header = ReadImageHeader(bytes, size, path);
    ImageProbe probe;
    switch (header.format) {
        case ImageFormat::None:
            probe.format = ImageProbe::Format::None;
            break;
        case ImageFormat::Jpeg:
            probe.format = ImageProbe::Format::Jpeg;
            break;
        case ImageFormat::Bmp:
            probe.format = ImageProbe::Format::Bmp;
            break;
        case ImageFormat::Tga:
            probe.format = ImageProbe::Format::Tga;
            break;
    }
    probe.accepted = header.accepted;
    probe.width = header.width;
    probe.height = header.height;
    probe.jpegFrame = header.jpegFrame;
    probe.turned = header.jpegOrientation >= 5;  // 5 to 8 turn it a quarter
    probe.refusal = header.refusal;
    return probe;
}

bool ImageDecodes(Device* device, const char* path) {
    Texture* texture = DecodeSlotImage(device, path);
    if (texture == nullptr) return false;
    texture->Release();
    return true;
}

}  // namespace tp
