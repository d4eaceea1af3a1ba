#include "bench/bench_pictures.h"

#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace tp::bench {

namespace fs = std::filesystem;

const fs::path& Scratch() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "tidepool-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { fs::remove_all(Scratch()); });
        return fs::path(pattern);
    }();
    return path;
}

namespace {

std::string WritePhoto(const char* name, int flags) {
    const int w = 6000, h = 4000;
    std::vector<unsigned char> rgb(size_t{w} * h * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 27) - 16;
            const int texture = ((x * 7 + y * 3) % 23) * 2 + ((x / 5 + y / 9) % 7) * 3;
            unsigned char* p = &rgb[(size_t{static_cast<size_t>(y)} * w + x) * 3];
            p[0] = static_cast<unsigned char>(std::clamp(x * 200 / w + texture + grain, 0, 255));
            p[1] =
                static_cast<unsigned char>(std::clamp(y * 200 / h + texture / 2 + grain, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(128 + texture - grain, 0, 255));
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, flags) !=
        0)
        std::abort();
    const std::string file = (Scratch() / name).string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
    tjFree(jpeg);
    tjDestroy(handle);
    return file;
}

}  // namespace

const std::string& PhotoJpeg() {
    static const std::string path = WritePhoto("photo.jpg", 0);
    return path;
}

const std::string& ProgressivePhotoJpeg() {
    static const std::string path = WritePhoto("progressive.jpg", TJFLAG_PROGRESSIVE);
    return path;
}

}  // namespace tp::bench
