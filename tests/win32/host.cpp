// A media-centre host in miniature: loads tidepool.dll by name, hands it a
// real Direct3D 9 device and drives it frame by frame, then checks what
// reached the back buffer. Runs under Wine; exit status 0 when every check
// passes.
//
// Beside the program: tidepool.dll, addon-pictures\resources\textures\ with
// a TGA, a BMP and a JPEG, addon-tga, addon-bmp and addon-jpg with one each,
// and no addon-empty folder at all.
#include "tidepool/host.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int gPassed = 0;
int gFailed = 0;

void Check(bool ok, const char* what) {
    if (ok) {
        ++gPassed;
    } else {
        ++gFailed;
        std::printf("FAIL: %s\n", what);
    }
    std::fflush(stdout);
}

// Calls a callback the way a host built by another compiler may: with the
// stack aligned to only 4 bytes. skew 0 keeps GCC's 16-byte alignment at the
// call; 4, 8 and 12 break it, which the module's SSE code must survive. The
// thunk is a real function, so the compiler treats it as any call.
extern "C" int32_t CallSkewedThunk(int32_t(TIDEPOOL_CALL* fn)(), uint32_t skew);
__asm__(
    ".text\n"
    ".globl _CallSkewedThunk\n"
    "_CallSkewedThunk:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    movl 8(%ebp), %eax\n"
    "    movl 12(%ebp), %ecx\n"
    "    andl $-16, %esp\n"
    "    subl %ecx, %esp\n"
    "    call *%eax\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n");

int32_t CallSkewed(int32_t(TIDEPOOL_CALL* fn)(), uint32_t skew) {
    return CallSkewedThunk(fn, skew);
}

// The nine exports, looked up by their undecorated names.
struct Module {
    HMODULE dll = nullptr;
    GetAddonFn get_addon = nullptr;
    CreateFn Create = nullptr;
    GetStatusFn GetStatus = nullptr;
    HasSettingsFn HasSettings = nullptr;
    GetSettingsFn GetSettings = nullptr;
    SetSettingFn SetSetting = nullptr;
    FreeSettingsFn FreeSettings = nullptr;
    StopFn Stop = nullptr;
    DestroyFn Destroy = nullptr;
    SaverCallbacks callbacks{};
};

template <typename Fn>
bool Resolve(HMODULE dll, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    Check(*out != nullptr, name);
    return *out != nullptr;
}

bool LoadModule(const std::string& path, Module* m) {
    *m = Module{};
    m->dll = LoadLibraryA(path.c_str());
    Check(m->dll != nullptr, "LoadLibrary tidepool.dll");
    if (m->dll == nullptr) return false;
    bool ok = Resolve(m->dll, "get_addon", &m->get_addon);
    ok &= Resolve(m->dll, "Create", &m->Create);
    ok &= Resolve(m->dll, "GetStatus", &m->GetStatus);
    ok &= Resolve(m->dll, "HasSettings", &m->HasSettings);
    ok &= Resolve(m->dll, "GetSettings", &m->GetSettings);
    ok &= Resolve(m->dll, "SetSetting", &m->SetSetting);
    ok &= Resolve(m->dll, "FreeSettings", &m->FreeSettings);
    ok &= Resolve(m->dll, "Stop", &m->Stop);
    ok &= Resolve(m->dll, "Destroy", &m->Destroy);
    if (!ok) return false;
    m->get_addon(&m->callbacks);
    ok = m->callbacks.BeginSaver != nullptr && m->callbacks.RenderSaver != nullptr &&
         m->callbacks.DescribeSaver != nullptr;
    Check(ok, "get_addon fills all three callbacks");
    return ok;
}

void UnloadModule(Module* m) {
    if (m->dll != nullptr) FreeLibrary(m->dll);
    *m = Module{};
}

// HostProperties as the host lays it out, byte by byte, so that a wrong
// offset on the module's side cannot hide behind a shared struct. The words
// the module must not read carry junk.
struct HostRecord {
    alignas(4) uint8_t bytes[40];
};

HostRecord MakeRecord(IDirect3DDevice9* device, int32_t width, int32_t height,
                      const char* directory) {
    static const char kHostString[] = "test host";
    HostRecord record;
    std::memset(record.bytes, 0xA5, sizeof(record.bytes));
    const uint32_t devicePtr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device));
    const uint32_t hostPtr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kHostString));
    const uint32_t dirPtr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(directory));
    std::memcpy(record.bytes + 0, &devicePtr, 4);
    std::memcpy(record.bytes + 12, &width, 4);
    std::memcpy(record.bytes + 16, &height, 4);
    std::memcpy(record.bytes + 24, &hostPtr, 4);
    std::memcpy(record.bytes + 28, &dirPtr, 4);
    return record;
}

constexpr int kViewWidth = 320;  // not the targets' size, and not square
constexpr int kViewHeight = 240;
constexpr D3DCOLOR kHostClear = D3DCOLOR_XRGB(255, 0, 255);  // what the module must cover

struct Host {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* readback = nullptr;  // system-memory copy of the back buffer
};

bool CreateHost(Host* host) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TidepoolTestHost";
    RegisterClassA(&wc);
    host->window =
        CreateWindowA(wc.lpszClassName, "tidepool test host", WS_OVERLAPPEDWINDOW, 0, 0,
                      kViewWidth + 32, kViewHeight + 64, nullptr, nullptr, wc.hInstance, nullptr);
    Check(host->window != nullptr, "CreateWindow");
    if (host->window == nullptr) return false;
    ShowWindow(host->window, SW_SHOW);

    host->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    Check(host->d3d != nullptr, "Direct3DCreate9");
    if (host->d3d == nullptr) return false;

    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kViewWidth;
    pp.BackBufferHeight = kViewHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = host->window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // FPU_PRESERVE keeps the thread's double precision, so the module's
    // single-precision bracket has a mode to hand back.
    const HRESULT hr = host->d3d->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, host->window,
        D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &host->device);
    Check(SUCCEEDED(hr) && host->device != nullptr, "CreateDevice HAL");
    if (host->device == nullptr) return false;

    host->device->CreateOffscreenPlainSurface(kViewWidth, kViewHeight, D3DFMT_X8R8G8B8,
                                              D3DPOOL_SYSTEMMEM, &host->readback, nullptr);
    Check(host->readback != nullptr, "readback surface");
    return host->readback != nullptr;
}

void DestroyHost(Host* host) {
    if (host->readback) host->readback->Release();
    if (host->device) {
        // Every texture and surface holds a reference on its device, so the
        // last release finds nothing the module forgot to release.
        host->device->SetTexture(0, nullptr);
        Check(host->device->Release() == 0, "no Direct3D object of the module outlives it");
    }
    if (host->d3d) host->d3d->Release();
    if (host->window) DestroyWindow(host->window);
    *host = Host{};
}

// The floating-point modes of the calling thread: the module may change
// them inside a frame but must hand them back as it found them. The MXCSR's
// exception flags are status, not mode, and are left out.
struct FloatModes {
    uint16_t x87 = 0;
    uint32_t mxcsr = 0;
    bool operator==(const FloatModes&) const = default;
};

FloatModes ReadFloatModes() {
    FloatModes modes;
    __asm__ __volatile__("fnstcw %0" : "=m"(modes.x87));
    __asm__ __volatile__("stmxcsr %0" : "=m"(modes.mxcsr));
    modes.mxcsr &= ~0x3Fu;
    return modes;
}

// One presented frame as the host saw it.
struct Frame {
    int32_t result = -1;                     // RenderSaver's
    bool floatModesKept = false;             // x87 control word and MXCSR as before the call
    std::vector<uint32_t> pixels;            // X8R8G8B8, kViewWidth * kViewHeight
    IDirect3DBaseTexture9* shown = nullptr;  // stage 0 after the frame (not referenced)
};

// BeginScene, RenderSaver, EndScene, read back, Present: the host's frame.
Frame RunFrame(Host* host, const Module& m, uint32_t skew = 0) {
    Frame frame;
    IDirect3DDevice9* d = host->device;
    d->Clear(0, nullptr, D3DCLEAR_TARGET, kHostClear, 1.0f, 0);
    d->BeginScene();
    const FloatModes before = ReadFloatModes();
    frame.result = CallSkewed(m.callbacks.RenderSaver, skew);
    frame.floatModesKept = ReadFloatModes() == before;
    d->EndScene();

    IDirect3DBaseTexture9* shown = nullptr;
    if (SUCCEEDED(d->GetTexture(0, &shown)) && shown != nullptr) {
        frame.shown = shown;
        shown->Release();
    }

    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        if (SUCCEEDED(d->GetRenderTargetData(back, host->readback))) {
            D3DLOCKED_RECT rect{};
            if (SUCCEEDED(host->readback->LockRect(&rect, nullptr, D3DLOCK_READONLY))) {
                frame.pixels.resize(kViewWidth * kViewHeight);
                for (int y = 0; y < kViewHeight; ++y) {
                    std::memcpy(&frame.pixels[y * kViewWidth],
                                static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch, kViewWidth * 4);
                }
                host->readback->UnlockRect();
            }
        }
        back->Release();
    }
    d->Present(nullptr, nullptr, nullptr, nullptr);
    Sleep(15);  // let the module's millisecond clock move
    return frame;
}

// Share of pixels whose colour is not black, and whether any pixel still
// shows the host's clear colour (a quad that failed to cover the view).
struct FrameStats {
    double lit = 0;
    bool uncovered = false;
    bool read = false;
};

FrameStats Measure(const Frame& frame) {
    FrameStats s;
    s.read = !frame.pixels.empty();
    size_t lit = 0;
    for (uint32_t p : frame.pixels) {
        if ((p & 0xFFFFFFu) != 0) ++lit;
        if ((p & 0xFFFFFFu) == (kHostClear & 0xFFFFFFu)) s.uncovered = true;
    }
    if (s.read) s.lit = static_cast<double>(lit) / frame.pixels.size();
    return s;
}

size_t CountChanged(const Frame& a, const Frame& b) {
    if (a.pixels.size() != b.pixels.size()) return 0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        changed += (a.pixels[i] & 0xFFFFFFu) != (b.pixels[i] & 0xFFFFFFu);
    return changed;
}

// The render target the frame showed: one level of 256 x 256 dynamic
// A8R8G8B8 in the default pool at qualityLevel 1 with the base size 512.
void CheckShownTarget(const Frame& frame) {
    Check(frame.shown != nullptr, "a texture is bound at stage 0 after a frame");
    if (frame.shown == nullptr) return;
    IDirect3DTexture9* texture = nullptr;
    frame.shown->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture));
    Check(texture != nullptr, "stage 0 holds a 2D texture");
    if (texture == nullptr) return;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    Check(desc.Width == 256 && desc.Height == 256,
          "render targets are 256 x 256 at qualityLevel 1");
    Check(texture->GetLevelCount() == 1, "render targets have one level");
    Check(desc.Format == D3DFMT_A8R8G8B8 && desc.Usage == D3DUSAGE_DYNAMIC &&
              desc.Pool == D3DPOOL_DEFAULT,
          "render targets are dynamic A8R8G8B8 in the default pool");
    texture->Release();
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/"));
}

// Exports before a device, then a run with no image folder: black frames
// that cover the view, alternating targets, nothing drawn after Stop.
void CheckExportsAndEmptyFolder(Host* host, const std::string& dllPath,
                                const std::string& emptyDir) {
    Module m;
    if (!LoadModule(dllPath, &m)) return;

    Check(m.callbacks.RenderSaver() == 0, "RenderSaver before any start gives 0");
    Check(m.Create(nullptr, nullptr) == 4, "Create with a null record gives 4");
    Check(m.callbacks.BeginSaver() == 0, "BeginSaver without a device gives 0");
    Check(!m.HasSettings(), "HasSettings is false");
    Check(m.GetStatus() == 0 && m.GetSettings() == 0 && m.SetSetting() == 0,
          "GetStatus, GetSettings and SetSetting give 0");
    m.FreeSettings();
    m.callbacks.DescribeSaver(nullptr);

    HostRecord record = MakeRecord(host->device, kViewWidth, kViewHeight, emptyDir.c_str());
    Check(m.Create(nullptr, reinterpret_cast<HostProperties*>(record.bytes)) == 0,
          "Create with a record gives 0");
    Check(m.callbacks.BeginSaver() == 1, "BeginSaver with a missing image folder gives 1");

    Frame frames[6];
    bool black = true, covered = true, ok = true;
    for (Frame& f : frames) {
        f = RunFrame(host, m);
        const FrameStats s = Measure(f);
        ok &= f.result == 0 && s.read;
        black &= s.lit == 0;
        covered &= !s.uncovered;
    }
    Check(ok, "frames without pictures draw successfully and read back");
    Check(black && covered, "frames without pictures are black over the whole view");
    Check(frames[0].shown != frames[1].shown && frames[0].shown == frames[2].shown,
          "the two render targets take turns");
    CheckShownTarget(frames[5]);

    m.Stop();
    m.Stop();
    const Frame after = RunFrame(host, m);
    Check(after.result == 0, "RenderSaver after Stop gives 0");
    const FrameStats s = Measure(after);
    Check(s.read && s.lit == 1.0, "RenderSaver after Stop draws nothing");
    m.Destroy();
    UnloadModule(&m);
}

// Runs frames and checks that the late ones are mostly lit and that every
// frame differs from the one before.
void CheckPictureRun(Host* host, const Module& m, const char* run, Frame* last) {
    constexpr int kFrames = 40;
    Frame previous;
    bool ok = true, changing = true, floatModesKept = true;
    double lit = 0;
    for (int i = 0; i < kFrames; ++i) {
        Frame f = RunFrame(host, m, static_cast<uint32_t>(i % 4) * 4u);
        const FrameStats s = Measure(f);
        ok &= f.result == 0 && s.read && !s.uncovered;
        floatModesKept &= f.floatModesKept;
        if (i > 0) changing &= CountChanged(previous, f) > 0;
        lit = s.lit;
        previous = std::move(f);
    }
    std::printf("%s: last frame %.1f%% lit\n", run, lit * 100.0);
    std::string what = std::string(run) + ": frames draw successfully and cover the view";
    Check(ok, what.c_str());
    what = std::string(run) + ": frames are not black";
    Check(lit > 0.5, what.c_str());
    what = std::string(run) + ": every frame differs from the one before";
    Check(changing, what.c_str());
    what = std::string(run) + ": the x87 control word and MXCSR are the host's after every frame";
    Check(floatModesKept, what.c_str());
    if (last != nullptr) *last = std::move(previous);
}

void SavePng(Host* host, const Frame& frame, const std::string& path) {
    D3DLOCKED_RECT rect{};
    if (frame.pixels.empty() || FAILED(host->readback->LockRect(&rect, nullptr, 0))) return;
    for (int y = 0; y < kViewHeight; ++y) {
        std::memcpy(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch,
                    &frame.pixels[y * kViewWidth], kViewWidth * 4);
    }
    host->readback->UnlockRect();
    const HRESULT hr =
        D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, host->readback, nullptr, nullptr);
    Check(SUCCEEDED(hr), "saving a presented frame as PNG");
}

// Each format alone, through a fresh load of the library, whose first frame
// picks and decodes the folder's only picture.
void CheckEachFormat(Host* host, const std::string& dllPath, const std::string& folder) {
    static const char* const kFormats[] = {"tga", "bmp", "jpg"};
    for (const char* format : kFormats) {
        Module m;
        if (!LoadModule(dllPath, &m)) return;
        const std::string dir = folder + "\\addon-" + format;
        HostRecord record = MakeRecord(host->device, kViewWidth, kViewHeight, dir.c_str());
        m.Create(nullptr, reinterpret_cast<HostProperties*>(record.bytes));
        const std::string run = std::string("only a .") + format;
        Check(m.callbacks.BeginSaver() == 1, (run + ": BeginSaver gives 1").c_str());
        CheckPictureRun(host, m, run.c_str(), nullptr);
        m.Stop();
        UnloadModule(&m);
    }
}

// Pictures in all three formats: lit, moving frames, also in a second run
// after Stop, which keeps the image of the first.
void CheckPictures(Host* host, const std::string& dllPath, const std::string& addonDir,
                   const std::string& pngPath) {
    Module m;
    if (!LoadModule(dllPath, &m)) return;
    HostRecord record = MakeRecord(host->device, kViewWidth, kViewHeight, addonDir.c_str());
    Check(m.Create(nullptr, reinterpret_cast<HostProperties*>(record.bytes)) == 0,
          "Create with pictures gives 0");

    Check(CallSkewed(m.callbacks.BeginSaver, 4) == 1, "BeginSaver with pictures gives 1");
    Frame last;
    CheckPictureRun(host, m, "first run", &last);
    SavePng(host, last, pngPath);
    m.Stop();

    Check(CallSkewed(m.callbacks.BeginSaver, 12) == 1, "BeginSaver after Stop gives 1");
    CheckPictureRun(host, m, "run after Stop", nullptr);
    m.Stop();
    m.Destroy();
    UnloadModule(&m);
}

}  // namespace

int main() {
    const std::string folder = ProgramFolder();
    const std::string dllPath = folder + "\\tidepool.dll";

    Host host;
    if (CreateHost(&host)) {
        CheckExportsAndEmptyFolder(&host, dllPath, folder + "\\addon-empty");
        CheckEachFormat(&host, dllPath, folder);
        CheckPictures(&host, dllPath, folder + "\\addon-pictures", folder + "\\frame.png");
    }
    DestroyHost(&host);

    std::printf("%d passed, %d failed\n", gPassed, gFailed);
    return gFailed == 0 ? 0 : 1;
}
