#include "player/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tp::player {

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
              std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_stdio(&image, file, 0, pixels, 0, nullptr) != 0;
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        *error =
            path + ": " + (ok ? std::string(std::strerror(errno)) : std::string(image.message));
        png_image_free(&image);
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
        *error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(image), '\0');
    if (png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) == 0) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

}  // namespace tp::player
