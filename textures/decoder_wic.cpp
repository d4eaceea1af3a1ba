// The screensaver's image decoder: the Windows Imaging Component for the
// formats Windows ships codecs for, our own reader for TGA, and our own
// scaling and turning, so that Windows and Wine give the same picture. Only
// content we recognise gets through (JPEG and BMP by the module's own header
// rules, TGA by its name and header, the others by signature), and the codec
// WIC picks must be one of those formats, so an icon or a camera-raw codec
// installed on the machine cannot be reached from the picture folder.
#include <wincodec.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/win64_paths.h"
#include "textures/decoder.h"
#include "textures/image_header.h"
#include "textures/resample.h"
#include "textures/tga.h"
#include "tidepool/memory_texture.h"

namespace tp {
namespace {

bool Cancelled(const DecodeControl& control) {
    return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
}

// Reads a regular file of 1..maxBytes bytes whole, a chunk at a time. A
// cloud placeholder is refused before it is opened, and the open itself asks
// for no recall, so a synced folder is never downloaded.
bool ReadCapped(const char* path, const DecodeLimits& limits, const DecodeControl& control,
                std::vector<uint8_t>* out) {
    if (control.identity != nullptr) {
        *control.identity = FileIdentity{};
        NoteOpenTime(control.identity);
    }
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & kCloudOnlyAttributes) != 0) {
        return false;
    }
    HANDLE file = CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_NO_RECALL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (control.identity != nullptr) DescribeOpenHandle(file, control.identity);
    LARGE_INTEGER size{};
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
              size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) <= limits.maxFileBytes;
    if (ok) {
        out->resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        const size_t chunk = limits.chunkBytes > 0 ? limits.chunkBytes : 1;
        while (done < out->size() && !Cancelled(control)) {
            const DWORD want = static_cast<DWORD>(std::min(out->size() - done, chunk));
            DWORD got = 0;
            if (!ReadFile(file, out->data() + done, want, &got, nullptr) || got == 0) break;
            done += got;
        }
        out->resize(done);  // shrank while reading: keep what came
        ok = done > 0 && !Cancelled(control);
    }
    CloseHandle(file);
    if (!ok) out->clear();
    return ok;
}

bool StartsWith(const std::vector<uint8_t>& b, size_t at, const char* text, size_t n) {
    return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

// The formats beyond the module's three, by signature.
bool OtherKnownFormat(const std::vector<uint8_t>& b) {
    if (StartsWith(b, 0, "\x89PNG\r\n\x1a\n", 8)) return true;
    if (StartsWith(b, 0, "GIF87a", 6) || StartsWith(b, 0, "GIF89a", 6)) return true;
    if (StartsWith(b, 0, "II*\0", 4) || StartsWith(b, 0, "MM\0*", 4)) return true;
    if (StartsWith(b, 0, "RIFF", 4) && StartsWith(b, 8, "WEBP", 4)) return true;
    if (StartsWith(b, 4, "ftyp", 4)) {
        for (const char* brand : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1", "avif"})
            if (StartsWith(b, 8, brand, 4)) return true;
    }
    return false;
}

bool AllowedContainer(const GUID& format) {
    for (const GUID* known :
         {&GUID_ContainerFormatJpeg, &GUID_ContainerFormatPng, &GUID_ContainerFormatBmp,
          &GUID_ContainerFormatGif, &GUID_ContainerFormatTiff, &GUID_ContainerFormatWebp,
          &GUID_ContainerFormatHeif}) {
        if (IsEqualGUID(format, *known)) return true;
    }
    return false;
}

template <typename T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
};

// COM for this thread, for as long as the thread lives: the first decode on
// a thread joins the multithreaded apartment unless the thread is already in
// one (the window's thread is single-threaded; WIC works in either).
bool EnsureCom() {
    thread_local bool ready = false;
    if (!ready) {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ready = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
    }
    return ready;
}

// The first frame of the file through WIC, composited over black (alpha 255).
bool DecodeWithWic(const std::vector<uint8_t>& bytes, const DecodeLimits& limits,
                   const DecodeControl& control, Picture* out) {
    if (!EnsureCom()) return false;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.put()))) {
        return false;
    }
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container)) || !AllowedContainer(container))
        return false;
    UINT width = 0, height = 0;
    if (FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)))
        return false;
    // Decoded pixels, the converter's copy of them, and our own.
    const double work = static_cast<double>(width) * height * 4 * 3;
    if (width == 0 || height == 0 || work > static_cast<double>(limits.maxWorkBytes)) return false;
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return false;
    }
    out->width = width;
    out->height = height;
    out->bgra.resize(size_t{width} * height * 4);
    const UINT stride = width * 4;
    // A band at a time, so that a cancel is seen between bands.
    const UINT band = std::max<UINT>(1, static_cast<UINT>(limits.chunkBytes / stride));
    for (UINT y = 0; y < height; y += band) {
        if (Cancelled(control)) return false;
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width),
                           static_cast<INT>(std::min(band, height - y))};
        if (FAILED(converter->CopyPixels(&rect, stride, stride * static_cast<UINT>(rect.Height),
                                         out->bgra.data() + size_t{y} * stride))) {
            return false;
        }
    }
    // Premultiplied is the picture over black; shown, it is opaque.
    for (size_t i = 3; i < out->bgra.size(); i += 4) out->bgra[i] = 255;
    return true;
}

}  // namespace

Texture* DecodeImageFile(const char* path, uint32_t width, uint32_t height,
                         const DecodeLimits& limits, const DecodeControl& control) {
    if (path == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadCapped(path, limits, control, &bytes)) return nullptr;
    const ImageHeader header = ReadImageHeader(bytes.data(), bytes.size(), path);
    Picture picture;
    bool decoded = false;
    if (header.format == ImageFormat::Tga) {
        decoded = header.accepted &&
                  DecodeTga(bytes.data(), bytes.size(), limits.maxWorkBytes / 2, &picture);
    } else if (header.format != ImageFormat::None) {
        decoded = header.accepted && DecodeWithWic(bytes, limits, control, &picture);
    } else if (OtherKnownFormat(bytes)) {
        decoded = DecodeWithWic(bytes, limits, control, &picture);
    }
    if (!decoded || Cancelled(control)) return nullptr;
    bytes.clear();
    bytes.shrink_to_fit();

    MemoryTexture* texture = MemoryTexture::Create(width, height);
    if (texture == nullptr) return nullptr;
    ScalePicture(picture, width, height, texture->bytes());
    if (width == height) OrientSquare(texture->bytes(), width, header.jpegOrientation);
    return texture;
}

DeviceResult CreateTextureFromFileEx(Device*, const char* path, uint32_t width, uint32_t height,
                                     uint32_t, uint32_t, Format format, Pool, uint32_t, uint32_t,
                                     uint32_t, void*, void*, Texture** texture) {
    *texture =
        format == Format::A8R8G8B8 ? DecodeImageFile(path, width, height, DecodeLimits{}) : nullptr;
    return *texture != nullptr ? kDeviceOk : kDeviceFail;
}

}  // namespace tp
