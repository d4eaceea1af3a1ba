// The DLL's whole frame as a media-centre host sees it, timed under Wine:
// tidepool.dll loaded by name on a Direct3D 9 device of its own, RenderSaver
// timed from inside the scene to its return (the present excluded), frames
// paced like a 60 Hz display. Only frames after the first picture's fade
// has ended count (hold frames). The Windows screensaver's frame is
// compared with it (bench/saver_frames.sh).
// Usage: tidepool_dll_frame.exe MODULE_DIR [seconds [width height]]
//   MODULE_DIR holds resources\textures (the repository's own will do).
#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/wine_frames.h"
#include "tidepool/host.h"

using tp::bench::NowMs;

namespace {

template <typename Fn>
Fn Export(HMODULE dll, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tidepool_dll_frame MODULE_DIR [seconds [width height]]\n");
        return 2;
    }
    const std::string moduleDir = argv[1];
    const double seconds = argc > 2 ? std::max(7.0, std::atof(argv[2])) : 12.0;
    const int width = argc > 4 ? std::atoi(argv[3]) : 800,
              height = argc > 4 ? std::atoi(argv[4]) : 600;

    HMODULE dll = LoadLibraryA("tidepool.dll");
    auto getAddon = Export<GetAddonFn>(dll, "get_addon");
    auto create = Export<CreateFn>(dll, "Create");
    auto stop = Export<StopFn>(dll, "Stop");
    auto destroy = Export<DestroyFn>(dll, "Destroy");
    if (dll == nullptr || getAddon == nullptr || create == nullptr || stop == nullptr ||
        destroy == nullptr) {
        std::printf("no tidepool.dll with its exports beside the program\n");
        return 2;
    }
    SaverCallbacks callbacks{};
    getAddon(&callbacks);

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TidepoolDllFrame";
    RegisterClassA(&wc);
    HWND window = CreateWindowA(wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                nullptr, nullptr, wc.hInstance, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (window == nullptr || d3d == nullptr ||
        FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp,
                                 &device))) {
        std::printf("no Direct3D 9 device\n");
        return 2;
    }

    HostProperties properties{};
    properties.device = device;
    properties.viewWidth = width;
    properties.viewHeight = height;
    properties.addonDirectory = moduleDir.c_str();
    if (create(nullptr, &properties) != 0 || callbacks.BeginSaver() != 1) {
        std::printf("the module did not start on %s\n", moduleDir.c_str());
        return 2;
    }
    // The present is waited for to its end on the device, as the
    // screensaver's benchmark waits for its own (bench/saver_frame.cpp).
    IDirect3DQuery9* done = nullptr;
    if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &done))) return 2;
    std::vector<double> hold, present;
    hold.reserve(8192);
    present.reserve(8192);
    const double start = NowMs();
    for (double now = start; now - start < seconds * 1000; now = NowMs()) {
        // Timed as the screensaver times its own: the clear, the scene's
        // start and the module's frame.
        const double from = NowMs();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        callbacks.RenderSaver();
        const double took = NowMs() - from;
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        tp::bench::WaitForDevice(done);
        if (from - start >= tp::bench::kHoldFromMs && hold.size() < hold.capacity()) {
            hold.push_back(took);
            present.push_back(NowMs() - from - took);
        }
        tp::bench::PaceFrame(now);
    }
    done->Release();
    stop();
    destroy();
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    if (hold.empty()) return 2;
    std::sort(hold.begin(), hold.end());
    std::sort(present.begin(), present.end());
    const char* simd = std::getenv("TIDEPOOL_SIMD");
    std::printf(
        "dll_frame %dx%d TIDEPOOL_SIMD=%s hold frames %zu median %.3f ms present median %.3f ms\n",
        width, height, simd != nullptr ? simd : "", hold.size(), hold[hold.size() / 2],
        present[present.size() / 2]);
    return 0;
}
