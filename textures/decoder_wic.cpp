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
#include "textures/decode_outcome.h"
#include "textures/image_decoder.h"
#include "textures/image_header.h"
#include "textures/resample.h"
#include "textures/tga.h"
#include "tidepool/memory_texture.h"

namespace tp {
namespace {

// The open file, closed however the read ends (an allocation that fails
// throws through it).
struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OpenFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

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
    const DWORD attributes =
        wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        FailDecode(control, DecodeFailure::Unreadable);
        return false;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        (attributes & kCloudOnlyAttributes) != 0) {
        FailDecode(control, DecodeFailure::NotFile);
        return false;
    }
    OpenFile open;
    open.handle = CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_NO_RECALL, nullptr);
    HANDLE file = open.handle;
    if (file == INVALID_HANDLE_VALUE) {
        FailDecode(control, DecodeFailure::Unreadable);
        return false;
    }
    if (control.identity != nullptr) DescribeOpenHandle(file, control.identity);
    LARGE_INTEGER size{};
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size);
    if (!ok) FailDecode(control, DecodeFailure::NotFile);
    if (ok && size.QuadPart == 0) FailDecode(control, DecodeFailure::Empty);
    if (ok && static_cast<uint64_t>(size.QuadPart) > limits.maxFileBytes)
        FailDecode(control, DecodeFailure::TooLarge);
    ok = ok && size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) <= limits.maxFileBytes;
    if (ok) {
        out->resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        const size_t chunk = limits.chunkBytes > 0 ? limits.chunkBytes : 1;
        while (done < out->size() && !DecodeCancelled(control)) {
            const DWORD want = static_cast<DWORD>(std::min(out->size() - done, chunk));
            DWORD got = 0;
            if (!ReadFile(file, out->data() + done, want, &got, nullptr) || got == 0) break;
            done += got;
        }
        out->resize(done);  // shrank while reading: keep what came
        ok = done > 0 && !DecodeCancelled(control);
        if (!ok)
            FailDecode(control, DecodeCancelled(control) ? DecodeFailure::Cancelled
                                                         : DecodeFailure::Unreadable);
    }
    if (!ok) out->clear();
    return ok;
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
// The module's three keep their alpha as the DLL's decoder gives it; the
// library's other formats are composited over black.
bool DecodeWithWic(const std::vector<uint8_t>& bytes, const DecodeLimits& limits,
                   const DecodeControl& control, bool overBlack, Picture* out) {
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    // No COM, no factory or no stream over our bytes: WIC cannot run here.
    if (!EnsureCom() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size())))) {
        FailDecode(control, DecodeFailure::NoLoader);
        return false;
    }
    const HRESULT found = factory->CreateDecoderFromStream(
        stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(found)) {
        // No codec for it (HEIF without the system's HEIF codec), or none
        // that can read it.
        FailDecode(control, found == WINCODEC_ERR_COMPONENTNOTFOUND ? DecodeFailure::NoLoader
                                                                    : DecodeFailure::Damaged);
        return false;
    }
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container)) || !AllowedContainer(container)) {
        FailDecode(control, DecodeFailure::NotPicture);
        return false;
    }
    UINT width = 0, height = 0;
    if (FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)) ||
        width == 0 || height == 0) {
        FailDecode(control, DecodeFailure::Damaged);
        return false;
    }
    // Decoded pixels, the converter's copy of them, and our own.
    if (OverDecodeBudget(width, height, 3, limits.maxWorkBytes)) {
        FailDecode(control, DecodeFailure::TooBig);
        return false;
    }
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        FailDecode(control, DecodeFailure::Damaged);
        return false;
    }
    out->width = width;
    out->height = height;
    out->bgra.resize(size_t{width} * height * 4);
    const UINT stride = width * 4;
    // A band at a time, so that a cancel is seen between bands.
    const UINT band = std::max<UINT>(1, static_cast<UINT>(limits.chunkBytes / stride));
    for (UINT y = 0; y < height; y += band) {
        if (DecodeCancelled(control)) {
            FailDecode(control, DecodeFailure::Cancelled);
            return false;
        }
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width),
                           static_cast<INT>(std::min(band, height - y))};
        if (FAILED(converter->CopyPixels(&rect, stride, stride * static_cast<UINT>(rect.Height),
                                         out->bgra.data() + size_t{y} * stride))) {
            FailDecode(control, DecodeFailure::Damaged);
            return false;
        }
    }
    // Premultiplied is the picture over black; shown, it is opaque.
    if (overBlack)
        for (size_t i = 3; i < out->bgra.size(); i += 4) out->bgra[i] = 255;
    return true;
}

Texture* Decode(const char* path, uint32_t width, uint32_t height, const DecodeLimits& limits,
                const DecodeControl& control) {
    if (path == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadCapped(path, limits, control, &bytes)) return nullptr;
    const ImageHeader header = limits.libraryFormats
                                   ? ReadPictureHeader(bytes.data(), bytes.size(), path)
                                   : ReadImageHeader(bytes.data(), bytes.size(), path);
    if (control.report != nullptr) {
        control.report->format = static_cast<int>(header.format);
        control.report->endsEarly = header.endsEarly;
    }
    if (!header.accepted) {
        FailDecode(control, DecodeFailure::NotPicture);
        return nullptr;
    }
    if (limits.libraryFormats && header.endsEarly && !limits.acceptEndsEarly) {
        FailDecode(control, DecodeFailure::EndsEarly);
        return nullptr;
    }
    // The header's own claim first, as the portable decoder checks it: some
    // codecs (Wine's PNG one) decode the whole picture before saying its size.
    if (OverDecodeBudget(header.width, header.height, 3, limits.maxWorkBytes)) {
        FailDecode(control, DecodeFailure::TooBig);
        return nullptr;
    }
    const bool moduleFormat = header.format == ImageFormat::Jpeg ||
                              header.format == ImageFormat::Bmp ||
                              header.format == ImageFormat::Tga;
    Picture picture;
    bool decoded = false;
    if (header.format == ImageFormat::Tga) {
        decoded = DecodeTga(bytes.data(), bytes.size(), limits.maxWorkBytes / 2, &picture);
        if (!decoded) FailDecode(control, DecodeFailure::Damaged);
    } else {
        decoded = DecodeWithWic(bytes, limits, control, !moduleFormat, &picture);
    }
    if (decoded && DecodeCancelled(control)) FailDecode(control, DecodeFailure::Cancelled);
    if (!decoded || DecodeCancelled(control)) return nullptr;
    // Our own reading of the tag, not WIC's metadata reader.
    int orientation = 0;
    if (header.format == ImageFormat::Jpeg) orientation = header.jpegOrientation;
    if (header.format == ImageFormat::Tiff)
        orientation = TiffOrientation(bytes.data(), bytes.size());
    bytes.clear();
    bytes.shrink_to_fit();

    MemoryTexture* texture = MemoryTexture::Create(width, height);
    if (texture == nullptr) {
        FailDecode(control, DecodeFailure::TooBig);
        return nullptr;
    }
    const CropRect kept =
        CentreCrop(picture.width, picture.height, limits.cropAspect, TurnsAQuarter(orientation));
    if (kept.width != picture.width || kept.height != picture.height) {
        Picture part = CropPicture(picture, kept);
        ScalePicture(part, width, height, texture->bytes());
    } else {
        ScalePicture(picture, width, height, texture->bytes());
    }

    if (width == height) OrientSquare(texture->bytes(), width, orientation);
    NoteShownSize(control, picture.width, picture.height, orientation);
    return texture;
}

}  // namespace

Texture* DecodeImageFile(const char* path, uint32_t width, uint32_t height,
                         const DecodeLimits& limits, const DecodeControl& control) {
    return DecodeWithoutThrowing(control,
                                 [&] { return Decode(path, width, height, limits, control); });
}

}  // namespace tp
