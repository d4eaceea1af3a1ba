/*
 * Makes test pictures on disk and hands out their paths. Each picture function builds its file on
 * the first call and keeps the path in a function static, so later calls cost nothing and a
 * benchmark pays only for the pictures it asks for. The files go into one scratch folder, itself
 * created on first use. The photos are compressed from a whole RGB image in memory, the huge JPEGs
 * are fed to libjpeg row by row, and the BMP is written directly as runs.
 */
#include "bench/bench_pictures.h"

#include <turbojpeg.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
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
        // mkdtemp replaces the X's in place, so the string must be writable, and afterwards it
        // holds the real folder name.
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
            // The fixed seed and the unsigned wraparound give the same grain on every run, so
            // timings compare like with like.
            noise = noise * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so grain runs from -16 to 15.
            const int grain = static_cast<int>(noise >> 27) - 16;
            // Ranges from 0 to 62. At x = 10, y = 9 it is (97 % 23) * 2 + (3 % 7) * 3 = 10 + 9 =
            // 19.
            const int texture = ((x * 7 + y * 3) % 23) * 2 + ((x / 5 + y / 9) % 7) * 3;
            unsigned char* p = &rgb[(size_t{static_cast<size_t>(y)} * w + x) * 3];
            // The ramp reaches 199, so the sum can span -16 to 276 and needs the clamp before it
            // is narrowed to a byte.
            p[0] = static_cast<unsigned char>(std::clamp(x * 200 / w + texture + grain, 0, 255));
            p[1] =
                static_cast<unsigned char>(std::clamp(y * 200 / h + texture / 2 + grain, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(128 + texture - grain, 0, 255));
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A null buffer lets TurboJPEG allocate the output itself, which is why tjFree must release
    // it. Pitch 0 means tightly packed rows.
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

namespace {

// Smooth shading, under a fine texture when `detail` (the progressive
// picture), computed a row at a time. The baseline picture stays smooth, as
// a large scan or panorama is, so that it fits the decoder's file cap.
void ShadeRow(int y, int w, int h, int components, bool detail, std::vector<unsigned char>* row) {
    row->resize(static_cast<size_t>(w) * components);
    for (int x = 0; x < w; ++x) {
        const int texture = detail ? ((x * 7 + y * 3) % 23) * 2 + ((x / 5 + y / 9) % 7) * 3
                                   : ((x / 97 + y / 89) % 5) * 4;
        unsigned char* p = row->data() + static_cast<size_t>(x) * components;
        // The divisor keeps the ramp below 200 for both sizes: 13999 / 71 = 197 and 19999 / 101 =
        // 198. With detail the texture adds up to 62, so the clamp still matters.
        p[0] = static_cast<unsigned char>(std::clamp(x / (w / 200 + 1) + texture, 0, 255));
        if (components == 3) {
            p[1] = static_cast<unsigned char>(std::clamp(y / (h / 200 + 1) + texture / 2, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(128 + texture, 0, 255));
        }
    }
}

std::string WriteHugeJpeg(const char* name, int side, bool progressive) {
    const std::string file = (Scratch() / name).string();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) std::abort();
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The standard handler exits the process on a fatal error, so the calls below have no result
    // checks. It must be set before the compressor is created.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(side);
    cinfo.image_height = static_cast<JDIMENSION>(side);
    cinfo.input_components = progressive ? 1 : 3;
    cinfo.in_color_space = progressive ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; quality and progression then
    // adjust them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row;
    // jpeg_write_scanlines advances next_scanline, which is both the loop counter and the y passed
    // to ShadeRow.
    while (cinfo.next_scanline < cinfo.image_height) {
        ShadeRow(static_cast<int>(cinfo.next_scanline), side, side, cinfo.input_components,
                 progressive, &row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing flushes the last bytes to the stream, so it has to come before fclose, which
    // libjpeg leaves to the caller.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
    return file;
}

}  // namespace

const std::string& HugeRleBmp() {
    static const std::string path = [] {
        const uint32_t w = 11000, h = 11000;
        std::vector<uint8_t> rows;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; x += 255) {
                // A run is a count and a palette index. A row takes 43 runs of 255 and one of 35.
                // The count is never 0, which would mark an escape.
                rows.push_back(static_cast<uint8_t>(std::min<uint32_t>(255, w - x)));
                rows.push_back(static_cast<uint8_t>((x / 255 + y / 64) & 255));
            }
            rows.insert(rows.end(), {0, 0});  // end of line
        }
        rows.insert(rows.end(), {0, 1});  // end of picture
        // File header, info header and 256 palette entries of four bytes: 1078 bytes. Fields not
        // set below stay zero.
        const uint32_t dataOffset = 14 + 40 + 1024;
        std::vector<uint8_t> file(dataOffset);
        // Stores the value low byte first, as BMP requires: 11000 (0x2AF8) becomes F8 2A 00 00.
        auto put = [&](size_t at, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put(2, dataOffset + static_cast<uint32_t>(rows.size()), 4);
        put(10, dataOffset, 4);
        put(14, 40, 4);
        put(18, w, 4);
        put(22, h, 4);
        put(26, 1, 2);
        put(28, 8, 2);
        put(30, 1, 4);  // RLE8
        put(34, static_cast<uint32_t>(rows.size()), 4);
        put(46, 256, 4);
        // Repeats i in blue, green and red for a grey palette: 200 gives 0x00C8C8C8.
        for (uint32_t i = 0; i < 256; ++i) put(54 + 4 * i, i * 0x010101u, 4);
        file.insert(file.end(), rows.begin(), rows.end());
        const std::string name = (Scratch() / "huge-rle.bmp").string();
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        return name;
    }();
    return path;
}

const std::string& HugeProgressiveJpeg() {
    static const std::string path = WriteHugeJpeg("huge-progressive.jpg", 14000, true);
    return path;
}

const std::string& HugeBaselineJpeg() {
    static const std::string path = WriteHugeJpeg("huge-baseline.jpg", 20000, false);
    return path;
}

}  // namespace tp::bench
