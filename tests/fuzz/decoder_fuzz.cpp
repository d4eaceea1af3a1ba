// Arbitrary bytes through LoadSlot: each input is saved as .jpg, .bmp and
// .tga in turn and loaded. Whatever the bytes, the slot must end up a
// 256 x 256 buffer (the picture or zeros), with no crash, leak or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/strict_device.h"
#include "textures/slots.h"

namespace {

std::string gFolder;
tp::test::StrictDevice* gDevice = nullptr;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace

// libFuzzer leaves without running exit handlers, so the work folder goes
// under $TMPDIR, which the fuzz stage points at its own build folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tidepool-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    gFolder = folder;
    gDevice = new tp::test::StrictDevice;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tp::TextureSlots slots;  // kept across inputs, as the module keeps its own
    for (const char* ext : {".jpg", ".bmp", ".tga"}) {
        const std::string path = gFolder + "/input" + ext;
        WriteFile(path, data, size);
        tp::LoadSlot(slots, gDevice, path.c_str(), 0);
        if (slots.pixels[0] == nullptr || slots.width[0] != 256 || slots.height[0] != 256 ||
            reinterpret_cast<uintptr_t>(slots.pixels[0]) % 8 != 0) {
            std::fprintf(stderr, "slot 0 is not a 256 x 256 buffer after loading %s\n", ext);
            std::abort();
        }
    }
    return 0;
}
