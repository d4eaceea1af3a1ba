// Portable image decoder on GdkPixbuf. Only JPEG, BMP and TGA content gets
// through, recognised from the file's own bytes, so that none of the other
// loaders installed beside them can be reached from the image folder. Each
// file is read once, up to a fixed cap, and a decode whose working memory
// would pass a fixed budget is refused before the loader allocates it.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "textures/decode_outcome.h"
#include "textures/image_decoder.h"
#include "textures/image_header.h"
#include "textures/resample.h"
#include "tidepool/memory_texture.h"

namespace tp {
namespace {

// ---- reading the file ----

struct FileBytes {
    uint8_t* data = nullptr;
    size_t size = 0;
};

// Reads a regular file of 1..maxBytes bytes whole. Non-blocking open, so a
// FIFO in the folder cannot hang the frame.
bool ReadCapped(const char* path, size_t maxBytes, const DecodeControl& control, FileBytes* out) {
    if (control.identity != nullptr) {
        *control.identity = FileIdentity{};
        NoteOpenTime(control.identity);
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        FailDecode(control, errno == ENXIO ? DecodeFailure::NotFile : DecodeFailure::Unreadable);
        return false;
    }
    if (control.identity != nullptr) DescribeOpenFile(fd, control.identity);
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              static_cast<uint64_t>(info.st_size) <= maxBytes;
    if (!ok) {
        FailDecode(control, !S_ISREG(info.st_mode) ? DecodeFailure::NotFile
                            : info.st_size == 0    ? DecodeFailure::Empty
                                                   : DecodeFailure::TooLarge);
    }
    if (ok) {
        const size_t size = static_cast<size_t>(info.st_size);
        out->data = static_cast<uint8_t*>(std::malloc(size));
        ok = out->data != nullptr;
        while (ok && out->size < size && !DecodeCancelled(control)) {
            const size_t want = std::min(size - out->size, kDecodeChunkBytes);
            const ssize_t got = read(fd, out->data + out->size, want);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // shrank while reading: keep what came
            out->size += static_cast<size_t>(got);
        }
        ok = ok && out->size > 0 && !DecodeCancelled(control);
        if (!ok)
            FailDecode(control, DecodeCancelled(control) ? DecodeFailure::Cancelled
                                                         : DecodeFailure::Unreadable);
    }
    close(fd);
    if (!ok) {
        std::free(out->data);
        *out = FileBytes{};
    }
    return ok;
}

// ---- the load ----

struct LoadContext {
    ImageFormat kind;  // None when the decoder will not try the bytes
    ImageHeader header;
    uint32_t width, height;  // requested
    uint64_t maxWorkBytes;
    size_t chunkBytes;
    bool refused = false;
    int loadedWidth = 0, loadedHeight = 0;  // as the loader found it
    bool scaleHere = false;                 // the loader decodes unscaled, we scale in strips
    float cropAspect = 0.0f;                // DecodeLimits::cropAspect
    bool checkOnly = false;                 // DecodeLimits::checkOnly
};

// The loader's claimed size, turned as shown when its orientation says so.
bool TurnedByTag(const ImageHeader& header) {
    return header.format == ImageFormat::Jpeg && TurnsAQuarter(header.jpegOrientation);
}

// The size a picture of width x height must at least be decoded at so that
// its cut still covers the requested size.
void CoverSize(const LoadContext& ctx, int width, int height, int* coverWidth, int* coverHeight) {
    *coverWidth = static_cast<int>(ctx.width);
    *coverHeight = static_cast<int>(ctx.height);
    if (!(ctx.cropAspect > 0.0f) || width <= 0 || height <= 0) return;
    const CropRect kept = CentreCrop(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                     ctx.cropAspect, TurnedByTag(ctx.header));
    *coverWidth = static_cast<int>(std::ceil(static_cast<double>(ctx.width) * width / kept.width));
    *coverHeight =
        static_cast<int>(std::ceil(static_cast<double>(ctx.height) * height / kept.height));
}

// The size the loader decodes at when asked for the requested size: the
// JPEG loader takes the smallest DCT scale (1/2, 1/4, 1/8) that still
// covers it, the others the full size. Asking for exactly this leaves the
// loader nothing to scale.
void DecodedSize(const LoadContext& ctx, int width, int height, int* w, int* h) {
    *w = width;
    *h = height;
    if (ctx.kind != ImageFormat::Jpeg) return;
    const auto at = [](int side, int denom) { return (side + denom - 1) / denom; };
    int coverWidth = 0, coverHeight = 0;
    CoverSize(ctx, width, height, &coverWidth, &coverHeight);
    int denom = 2;
    for (; denom <= 8; denom *= 2) {
        if (at(width, denom) < coverWidth || at(height, denom) < coverHeight) break;
    }
    denom = std::min(denom / 2, 8);
    *w = at(width, denom);
    *h = at(height, denom);
}

// Working memory of the decode, in bytes (as a double: absurd headers must
// not wrap). The JPEG loader decodes at the smallest DCT scale that still
// covers the requested size; the others decode at full size.
double WorkBytes(const LoadContext& ctx, double w, double h) {
    double decoded = w * h * 4;
    // These decode whole into their own planes before the loader's copy.
    if (ctx.kind == ImageFormat::Heif || ctx.kind == ImageFormat::Avif) decoded *= 2.5;
    if (ctx.kind == ImageFormat::Jpeg) {
        double scale = 8;
        while (scale > 1 && (std::ceil(w / scale) < ctx.width || std::ceil(h / scale) < ctx.height))
            scale /= 2;
        decoded = std::ceil(w / scale) * std::ceil(h / scale) * 4;
        if (ctx.header.NeedsCoefficientBuffer()) {
            const double coefficients = (std::ceil(w / 16) * 16) * (std::ceil(h / 16) * 16);
            decoded += coefficients * ctx.header.jpegComponents * 2;
        }
    }
    return decoded +
           static_cast<double>(ctx.width) * ctx.height * 4 * 3;  // scaled, turned, converted
}

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* ctx = static_cast<LoadContext*>(data);
    ctx->loadedWidth = width;
    ctx->loadedHeight = height;
    if (width <= 0 || height <= 0 ||
        WorkBytes(*ctx, width, height) > static_cast<double>(ctx->maxWorkBytes)) {
        ctx->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);  // a zero size tells the loader to stop
        return;
    }
    if (ctx->checkOnly) {
        // JPEG: an eighth of each side is what its 1/8 DCT scaling gives, so
        // the loader has nothing left to scale; the others stay whole.
        if (ctx->kind == ImageFormat::Jpeg)
            gdk_pixbuf_loader_set_size(loader, (width + 7) / 8, (height + 7) / 8);
        return;
    }
    if (ctx->scaleHere) {
        int w = 0, h = 0;
        DecodedSize(*ctx, width, height, &w, &h);
        gdk_pixbuf_loader_set_size(loader, w, h);
        return;
    }
    if (ctx->cropAspect > 0.0f) {
        // Scaled in proportion, just enough that the cut covers the size.
        int coverWidth = 0, coverHeight = 0;
        CoverSize(*ctx, width, height, &coverWidth, &coverHeight);
        const double scale = std::min(1.0, std::max(static_cast<double>(coverWidth) / width,
                                                    static_cast<double>(coverHeight) / height));
        gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::ceil(width * scale))),
                                   std::max(1, static_cast<int>(std::ceil(height * scale))));
        return;
    }
    gdk_pixbuf_loader_set_size(loader, static_cast<int>(ctx->width), static_cast<int>(ctx->height));
}

const char* LoaderName(ImageFormat kind) {
    switch (kind) {
        case ImageFormat::Jpeg:
            return "jpeg";
        case ImageFormat::Bmp:
            return "bmp";
        case ImageFormat::Tga:
            return "tga";
        case ImageFormat::Png:
            return "png";
        case ImageFormat::Gif:
            return "gif";
        case ImageFormat::Tiff:
            return "tiff";
        case ImageFormat::Webp:
            return "webp";
        case ImageFormat::Heif:
            return "heif/avif";
        case ImageFormat::Avif:
            return "avif";
        case ImageFormat::None:
            break;
    }
    return nullptr;
}

// A loader of that name, or for AVIF the HEIF loader, which reads it too.
GdkPixbufLoader* NewLoader(ImageFormat kind) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(LoaderName(kind), &error);
    g_clear_error(&error);
    if (loader == nullptr && kind == ImageFormat::Avif) {
        loader = gdk_pixbuf_loader_new_with_type("heif/avif", &error);
        g_clear_error(&error);
    }
    return loader;
}

// Where the chunk that starts at `done` ends.
size_t ChunkEnd(const FileBytes& file, size_t done, ImageFormat kind, size_t chunkBytes) {
    const size_t end = done + std::min(file.size - done, std::max<size_t>(chunkBytes, 1));
    if (kind != ImageFormat::Jpeg || end - done < 4) return end;
    const uint8_t* p = file.data + done + 2;          // a chunk may begin with its scan's marker
    const uint8_t* const last = file.data + end - 1;  // a marker needs its second byte
    while ((p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(last - p))))) {
        if (p[1] == 0xDA) return static_cast<size_t>(p - file.data);
        ++p;
    }
    return end;
}

// Runs the loader on the bytes, a chunk at a time; a new reference to the
// result, or null.
GdkPixbuf* RunLoader(const FileBytes& file, LoadContext* ctx, const DecodeControl& control) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = NewLoader(ctx->kind);
    if (loader == nullptr) {
        FailDecode(control, DecodeFailure::NoLoader);
        return nullptr;
    }
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), ctx);
    bool ok = true;
    for (size_t done = 0; ok && done < file.size;) {
        ok = !DecodeCancelled(control);
        const size_t end = ChunkEnd(file, done, ctx->kind, ctx->chunkBytes);
        ok = ok && gdk_pixbuf_loader_write(loader, file.data + done, end - done, &error) != FALSE;
        g_clear_error(&error);
        done = end;
    }
    ok = gdk_pixbuf_loader_close(loader, &error) != FALSE && ok;
    g_clear_error(&error);
    GdkPixbuf* pixbuf = ok && !ctx->refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) g_object_ref(pixbuf);
    if (pixbuf == nullptr) {
        FailDecode(control, ctx->refused               ? DecodeFailure::TooBig
                            : DecodeCancelled(control) ? DecodeFailure::Cancelled
                                                       : DecodeFailure::Damaged);
    }
    g_object_unref(loader);
    return pixbuf;
}

// Turned as its EXIF orientation says, and stretched to the requested size
// when the loader has not done it.
GdkPixbuf* Finish(GdkPixbuf* pixbuf, uint32_t width, uint32_t height) {
    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    g_object_unref(pixbuf);
    if (oriented == nullptr) return nullptr;
    if (static_cast<uint32_t>(gdk_pixbuf_get_width(oriented)) == width &&
        static_cast<uint32_t>(gdk_pixbuf_get_height(oriented)) == height) {
        return oriented;
    }
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(oriented, static_cast<int>(width),
                                                static_cast<int>(height), GDK_INTERP_BILINEAR);
    g_object_unref(oriented);
    return scaled;
}

// GdkPixbuf's bilinear scaler does a reduction too steep for one filter
// table in two steps (a first pass by the square root of the scale); the
// rule is its own, so that the strips below take the same two steps.
bool ScalerTakesTwoSteps(double scaleX, double scaleY) {
    if (g_getenv("GDK_PIXBUF_DISABLE_TWO_STEP_SCALER") != nullptr) return false;
    const int taps = static_cast<int>(std::ceil(1 / scaleX + 1) * std::ceil(1 / scaleY + 1));
    return taps > 1000;
}

// dest's rows from source, a strip at a time, as gdk_pixbuf_scale of the
// whole would write them: each row depends only on its own position.
bool ScaleRows(const GdkPixbuf* source, GdkPixbuf* dest, double scaleX, double scaleY,
               uint32_t stripRows, const DecodeControl& control) {
    const int width = gdk_pixbuf_get_width(dest), height = gdk_pixbuf_get_height(dest);
    for (int y = 0; y < height; y += static_cast<int>(stripRows)) {
        if (DecodeCancelled(control)) return false;
        const int rows = std::min(static_cast<int>(stripRows), height - y);
        gdk_pixbuf_scale(source, dest, 0, y, width, rows, 0, 0, scaleX, scaleY,
                         GDK_INTERP_BILINEAR);
    }
    return true;
}

// The loader's unscaled picture stretched to width x height, as the
// loader's own scaling would (gdk_pixbuf_scale_simple), but in strips with a
// cancel between them; its options (the orientation) carried over. Null
// when cancelled or out of memory.
GdkPixbuf* ScaleInStrips(GdkPixbuf* pixbuf, uint32_t width, uint32_t height, uint32_t stripRows,
                         const DecodeControl& control) {
    const int srcWidth = gdk_pixbuf_get_width(pixbuf), srcHeight = gdk_pixbuf_get_height(pixbuf);
    if (static_cast<uint32_t>(srcWidth) == width && static_cast<uint32_t>(srcHeight) == height)
        return pixbuf;
    const gboolean alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    GdkPixbuf* dest = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, static_cast<int>(width),
                                     static_cast<int>(height));
    double scaleX = static_cast<double>(width) / srcWidth;
    double scaleY = static_cast<double>(height) / srcHeight;
    GdkPixbuf* first = nullptr;  // the first of two steps
    if (dest != nullptr && ScalerTakesTwoSteps(scaleX, scaleY)) {
        const double stepX = std::sqrt(scaleX), stepY = std::sqrt(scaleY);
        first = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8,
                               static_cast<int>(std::lrint(srcWidth * stepX)),
                               static_cast<int>(std::lrint(srcHeight * stepY)));
        if (first != nullptr) {
            scaleX /= stepX;
            scaleY /= stepY;
        }
        // The scaler's own second step never takes two more; should the
        // rule say otherwise here, the whole is scaled in one call instead.
        const bool rowsMatch = first != nullptr && !ScalerTakesTwoSteps(scaleX, scaleY);
        if (rowsMatch && !ScaleRows(pixbuf, first, stepX, stepY, stripRows, control)) {
            g_object_unref(first);
            g_object_unref(dest);
            g_object_unref(pixbuf);
            return nullptr;
        }
        if (!rowsMatch) {
            if (first != nullptr) g_object_unref(first);
            first = nullptr;
            scaleX = static_cast<double>(width) / srcWidth;
            scaleY = static_cast<double>(height) / srcHeight;
            stripRows = height;
        }
    }
    const bool done = dest != nullptr && ScaleRows(first != nullptr ? first : pixbuf, dest, scaleX,
                                                   scaleY, stripRows, control);
    if (first != nullptr) g_object_unref(first);
    if (done) gdk_pixbuf_copy_options(pixbuf, dest);
    g_object_unref(pixbuf);
    if (!done && dest != nullptr) {
        g_object_unref(dest);
        dest = nullptr;
    }
    return dest;
}

// The orientation tag (1..8) the loader found, 0 without one.
int OrientationOption(GdkPixbuf* pixbuf) {
    const char* orientation = gdk_pixbuf_get_option(pixbuf, "orientation");
    return orientation != nullptr && orientation[0] >= '1' && orientation[0] <= '8' &&
                   orientation[1] == '\0'
               ? orientation[0] - '0'
               : 0;
}

// The loaded size, and as shown: turned a quarter when the orientation says so.
void NoteLoadedSize(GdkPixbuf* pixbuf, const LoadContext& ctx, const DecodeControl& control) {
    NoteShownSize(control, static_cast<uint32_t>(ctx.loadedWidth > 0 ? ctx.loadedWidth : 0),
                  static_cast<uint32_t>(ctx.loadedHeight > 0 ? ctx.loadedHeight : 0),
                  OrientationOption(pixbuf));
}

// The part of the loader's picture that is shown, about its centre, when
// the decode is asked to keep the view's proportions; its options (the
// orientation) carried over, so the turn still follows.
GdkPixbuf* CutToShape(GdkPixbuf* pixbuf, float aspect) {
    if (!(aspect > 0.0f)) return pixbuf;
    const bool turned = TurnsAQuarter(OrientationOption(pixbuf));
    const auto width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const CropRect rect = CentreCrop(width, height, aspect, turned);
    if (rect.width == width && rect.height == height) return pixbuf;
    GdkPixbuf* part =
        gdk_pixbuf_new_subpixbuf(pixbuf, static_cast<int>(rect.x), static_cast<int>(rect.y),
                                 static_cast<int>(rect.width), static_cast<int>(rect.height));
    if (part != nullptr) gdk_pixbuf_copy_options(pixbuf, part);
    g_object_unref(pixbuf);  // the part keeps its pixels alive
    return part;
}

// Transparent pixels of the library's formats over black: the warp shows
// alpha as it is, and a picture is meant to be seen whole.
void OverBlack(MemoryTexture* texture) {
    uint8_t* p = texture->bytes();
    const size_t n = size_t{texture->width} * texture->height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        const uint32_t a = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        p[3] = 255;
    }
}

MemoryTexture* ToTexture(GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3)) {
        return nullptr;
    }
    const auto width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
    MemoryTexture* texture = MemoryTexture::Create(width, height);
    if (texture == nullptr) return nullptr;
    const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
    const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    uint8_t* dst = texture->bytes();
    for (uint32_t y = 0; y < height; ++y) {
        const guint8* s = src + y * stride;
        for (uint32_t x = 0; x < width; ++x, s += channels, dst += 4) {
            dst[0] = s[2];
            dst[1] = s[1];
            dst[2] = s[0];
            dst[3] = alpha ? s[3] : 255;
        }
    }
    return texture;
}

Texture* Decode(const char* path, uint32_t width, uint32_t height, const DecodeLimits& limits,
                const DecodeControl& control) {
    if (path == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    FileBytes file;
    if (!ReadCapped(path, limits.maxFileBytes, control, &file)) return nullptr;
    const ImageHeader header = limits.libraryFormats ? ReadPictureHeader(file.data, file.size, path)
                                                     : ReadImageHeader(file.data, file.size, path);
    if (control.report != nullptr) {
        control.report->format = static_cast<int>(header.format);
        control.report->endsEarly = header.endsEarly;
    }
    if (!header.accepted) FailDecode(control, DecodeFailure::NotPicture);
    if (limits.libraryFormats && header.endsEarly && !limits.acceptEndsEarly) {
        FailDecode(control, DecodeFailure::EndsEarly);
        std::free(file.data);
        return nullptr;
    }
    LoadContext ctx{header.accepted ? header.format : ImageFormat::None,
                    header,
                    width,
                    height,
                    limits.maxWorkBytes,
                    limits.chunkBytes};
    ctx.cropAspect = limits.cropAspect;
    ctx.checkOnly = limits.checkOnly;
    const bool moduleFormat = header.format == ImageFormat::Jpeg ||
                              header.format == ImageFormat::Bmp ||
                              header.format == ImageFormat::Tga;
    // The others' loaders may scale while they decode, which strips could
    // not reproduce: they keep the loader's scaling.
    ctx.scaleHere = moduleFormat && limits.scaleStripRows > 0 && !limits.checkOnly;
    // The header's own claim is checked first, so that the usual refusals
    // never reach a loader (some complain on stderr when stopped); the
    // loader's size-prepared check stays the one that counts.
    const double claimedWidth = ctx.kind != ImageFormat::None ? header.width : 0;
    const double claimedHeight = ctx.kind != ImageFormat::None ? header.height : 0;
    const bool overBudget =
        WorkBytes(ctx, claimedWidth, claimedHeight) > static_cast<double>(ctx.maxWorkBytes);
    if (overBudget) FailDecode(control, DecodeFailure::TooBig);
    GdkPixbuf* pixbuf =
        ctx.kind != ImageFormat::None && !overBudget ? RunLoader(file, &ctx, control) : nullptr;
    std::free(file.data);
    if (pixbuf != nullptr && DecodeCancelled(control)) {
        FailDecode(control, DecodeFailure::Cancelled);
        g_object_unref(pixbuf);
        return nullptr;
    }
    if (pixbuf == nullptr) return nullptr;
    NoteLoadedSize(pixbuf, ctx, control);
    if (limits.checkOnly) {
        g_object_unref(pixbuf);
        MemoryTexture* token = MemoryTexture::Create(1, 1);
        if (token == nullptr) FailDecode(control, DecodeFailure::Damaged);
        return token;
    }
    pixbuf = CutToShape(pixbuf, ctx.cropAspect);
    if (pixbuf == nullptr) {
        FailDecode(control, DecodeFailure::Damaged);
        return nullptr;
    }
    if (ctx.scaleHere) {
        // Scaled first and then turned, as the loader's scaling came first.
        pixbuf = ScaleInStrips(pixbuf, width, height, limits.scaleStripRows, control);
        if (pixbuf == nullptr) {
            FailDecode(control, DecodeCancelled(control) ? DecodeFailure::Cancelled
                                                         : DecodeFailure::Damaged);
            return nullptr;
        }
    }
    pixbuf = Finish(pixbuf, width, height);
    if (pixbuf == nullptr) {
        FailDecode(control, DecodeFailure::Damaged);
        return nullptr;
    }
    MemoryTexture* texture = ToTexture(pixbuf);
    g_object_unref(pixbuf);
    if (texture == nullptr) FailDecode(control, DecodeFailure::Damaged);
    if (texture != nullptr && limits.libraryFormats && !moduleFormat) OverBlack(texture);
    return texture;
}

}  // namespace

Texture* DecodeImageFile(const char* path, uint32_t width, uint32_t height,
                         const DecodeLimits& limits, const DecodeControl& control) {
    return DecodeWithoutThrowing(control,
                                 [&] { return Decode(path, width, height, limits, control); });
}

}  // namespace tp
