#include "player/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/quote.h"

namespace tp::player {

namespace {

// Where the encoder's bytes go: a file descriptor behind a small buffer,
// keeping the errno of the first failed write for the message.
struct FileSink {
    int fd = -1;
    int error = 0;
    std::vector<uint8_t> buffer;

    bool Flush() {
        size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = write(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        buffer.clear();
        return true;
    }
};

constexpr size_t kSinkBuffer = 1 << 16;

// libpng reports errors through longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<FileSink*>(png_get_io_ptr(png));
    sink->buffer.insert(sink->buffer.end(), data, data + size);
    if (sink->buffer.size() >= kSinkBuffer && !sink->Flush()) png_error(png, "write failed");
}
void OnPngFlush(png_structp) {}

// Nothing here lives across the longjmp but the arguments.
bool WriteImage(png_structp png, png_infop info, FileSink* sink, const uint8_t* pixels, int width,
                int height, int channels) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, sink, OnPngWrite, OnPngFlush);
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

// A new file beside path, made by us alone: O_EXCL refuses anything already
// there, a planted link included, so nothing outside is ever written.
int OpenTemporary(const std::string& path, std::string* temporary) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder + "." + base + "." + std::to_string(getpid()) + "-" +
                     std::to_string(attempt) + ".tmp";
        const int fd =
            open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
              std::string* error) {
    // Written under a temporary name and renamed into place, so that the
    // file is whole or absent however the writing ends; the rename replaces
    // a link at path instead of writing through it.
    std::string temporary;
    FileSink sink;
    sink.fd = OpenTemporary(path, &temporary);
    if (sink.fd < 0) {
        *error = QuoteName(path) + ": " + std::strerror(errno);
        return false;
    }
    sink.buffer.reserve(kSinkBuffer + 8192);
    std::string message;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr && WriteImage(png, info, &sink, pixels, width, height, channels) &&
              sink.Flush();
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (close(sink.fd) != 0 && ok) {
        ok = false;
        sink.error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        sink.error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        *error = QuoteName(path) + ": " +
                 (sink.error != 0   ? std::string(std::strerror(sink.error))
                  : message.empty() ? std::string("cannot write PNG")
                                    : message);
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
