// The core's frames on the screensaver's two devices: its Direct3D 9 device,
// and the memory device it draws on where none can be made. The same run
// (the bundled pictures, a clock that counts frames, a fixed calendar,
// decoding in line) is drawn on each; the target the last frame shows must
// hold the same bytes on both, and show a picture.
//
//   tidepool_device_check
//
// Exits 0 when they agree, 1 when they differ or show nothing, 2 when
// something could not start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "screensaver/pictures.h"
#include "screensaver/present_d3d9.h"
#include "screensaver/settings.h"
#include "tidepool/embed.h"
#include "tidepool/memory_device.h"

namespace {

using namespace tp;
using namespace tp::saver;

constexpr int kFrames = 150;       // 5 s at 30 frames a second: the first picture up
constexpr uint32_t kFrameMs = 33;  // virtual time per frame

// The level-0 bytes of the Direct3D texture bound for the last draw.
bool ReadBoundTexture(IDirect3DDevice9* device, std::vector<unsigned char>* bytes) {
    IDirect3DBaseTexture9* bound = nullptr;
    if (FAILED(device->GetTexture(0, &bound)) || bound == nullptr) return false;
    bool read = false;
    if (bound->GetType() == D3DRTYPE_TEXTURE) {
        auto* texture = static_cast<IDirect3DTexture9*>(bound);
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(texture->GetLevelDesc(0, &desc)) &&
            SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
            bytes->clear();
            for (UINT y = 0; y < desc.Height; ++y) {
                const auto* row =
                    static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch;
                bytes->insert(bytes->end(), row, row + desc.Width * 4);
            }
            texture->UnlockRect(0);
            read = true;
        }
    }
    bound->Release();
    return read;
}

// One run on presenter's device, or on memory when it is given.
bool Draw(D3dPresenter* presenter, MemoryDevice* memory, const std::string& moduleDir,
          std::vector<unsigned char>* shown) {
    // A virtual clock and a fixed calendar (the generator's draws with them).
    PlatformState clock;
    clock.tickMs = 1000;
    clock.calendarSeconds = 1'700'000'000;
    const Platform platform = VirtualPlatform(NativePlatform(), &clock);
    SaverSettings settings;
    settings.fadeTimeMs = 1000;
    Session session(TunablesOf(settings), platform);
    session.UseDevice(memory);
    HostProperties properties{};
    properties.device = memory != nullptr ? nullptr : presenter->device;
    properties.viewWidth = presenter->width;
    properties.viewHeight = presenter->height;
    properties.addonDirectory = moduleDir.c_str();
    if (session.Create(properties) != 0 || session.Begin() != 1) return false;
    bool read = false;
    for (int frame = 1; frame <= kFrames; ++frame) {
        clock.tickMs += kFrameMs;
        if (memory != nullptr) {
            memory->drawn = false;
            session.Render();
            if (frame == kFrames && memory->drawn && memory->drawnTexture != nullptr) {
                const MemoryTexture* t = memory->drawnTexture;
                shown->assign(t->bytes(),
                              t->bytes() + static_cast<size_t>(t->width) * t->height * 4);
                read = true;
            }
        } else {
            if (!BeginPresent(presenter)) return false;
            session.Render();
            if (frame == kFrames) read = ReadBoundTexture(presenter->device, shown);
            EndPresent(presenter);
        }
    }
    session.Stop();
    return read;
}

double MeanColour(const std::vector<unsigned char>& bytes) {
    double sum = 0;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) sum += bytes[i] + bytes[i + 1] + bytes[i + 2];
    return bytes.empty() ? 0 : sum / static_cast<double>(bytes.size() / 4 * 3);
}

int Run() {
    // Decoding in line, so that each picture arrives at the same frame.
    _putenv("TIDEPOOL_DECODE_AHEAD=0");
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TidepoolDeviceCheck";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"TidepoolDeviceCheck", L"", WS_POPUP | WS_VISIBLE, 0, 0, 320,
                                  240, nullptr, nullptr, wc.hInstance, nullptr);
    if (window == nullptr) return 2;
    D3dPresenter presenter;
    if (!CreatePresenter(&presenter, window, PresentVia::Direct3D)) {
        std::puts("no Direct3D 9 device");
        return 2;
    }
    const std::string moduleDir = UnpackBundledPictures();
    std::vector<unsigned char> onDirect3D, inMemory;
    MemoryDevice memory;
    const bool drewDirect3D = Draw(&presenter, nullptr, moduleDir, &onDirect3D);
    const bool drewInMemory = Draw(&presenter, &memory, moduleDir, &inMemory);
    DestroyPresenter(&presenter);
    DestroyWindow(window);
    if (!drewDirect3D || !drewInMemory) {
        std::printf("no frame shown (Direct3D %d, memory %d)\n", drewDirect3D, drewInMemory);
        return 2;
    }
    size_t differ = 0;
    for (size_t i = 0; i < onDirect3D.size() && i < inMemory.size(); ++i)
        differ += onDirect3D[i] != inMemory[i];
    const bool same = onDirect3D.size() == inMemory.size() && differ == 0;
    std::printf("target bytes %s (%zu and %zu bytes, %zu differ; mean %.1f and %.1f)\n",
                same ? "identical" : "differ", onDirect3D.size(), inMemory.size(), differ,
                MeanColour(onDirect3D), MeanColour(inMemory));
    return same && MeanColour(inMemory) > 24 ? 0 : 1;
}

}  // namespace

int wmain() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = Run();
    CoUninitialize();
    return status;
}
