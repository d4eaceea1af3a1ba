#include "player/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/quote.h"

namespace tp::player {

namespace {

// libpng reports errors through longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Nothing here lives across the longjmp but the arguments.
bool WriteImage(png_structp png, png_infop info, std::FILE* file, const uint8_t* pixels, int width,
                int height, int channels) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    // Recordings run to thousands of frames: one cheap filter and a fast
    // zlib level cost a little size and save most of the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * stride);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
              std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = QuoteName(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string message;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && WriteImage(png, info, file, pixels, width, height, channels);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        *error = QuoteName(path) + ": " +
                 (!ok ? (message.empty() ? std::string("cannot write PNG") : message)
                      : std::string(std::strerror(errno)));
        return false;
    }
    return true;
}

bool ReadPngRgba(const std::string& path, std::string* rgba, int* width, int* height,
                 std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        *error = QuoteName(path) + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(image), '\0');
    if (png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) == 0) {
        *error = QuoteName(path) + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

}  // namespace tp::player
