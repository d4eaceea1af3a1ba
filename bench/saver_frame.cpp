// The Windows screensaver's frame, timed as bench/dll_frame.cpp times the
// DLL's: its own frame code (FrameSource, the presenter, the monitors'
// present) on a Direct3D 9 device of its own at 800 x 600, presented without
// waiting for the display and paced like a 60 Hz display, so that no wait
// for the display lands in a frame. The frame is timed as the screensaver's
// stats time it: the scene's start and the core's frame, the present
// excluded. The present is timed to its end on the device. With a second
// window (a second monitor) the frame is still drawn once, and only the
// present should grow.
// Usage: tidepool_saver_frame.exe PICTURE_FOLDER [seconds [windows]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/wine_frames.h"
#include "screensaver/frames.h"
#include "screensaver/pictures.h"
#include "screensaver/present_monitors.h"
#include "screensaver/windows_text.h"

using namespace tp::saver;
using tp::bench::Median;
using tp::bench::NowMs;

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tidepool_saver_frame PICTURE_FOLDER [seconds [windows]]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::max(7.0, _wtof(argv[2])) : 12.0;
    const int count = argc > 3 ? std::clamp(_wtoi(argv[3]), 1, 2) : 1;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TidepoolSaverFrame";
    RegisterClassW(&wc);
    std::vector<HWND> windows;
    const int sizes[2][4] = {{0, 0, 800, 600}, {80, 60, 640, 480}};
    for (int i = 0; i < count; ++i)
        windows.push_back(CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                                          sizes[i][0], sizes[i][1], sizes[i][2], sizes[i][3],
                                          nullptr, nullptr, wc.hInstance, nullptr));

    D3dPresenter presenter;
    if (!CreatePresenter(&presenter, windows[0], PresentVia::Direct3D)) {
        std::printf("no Direct3D 9 device\n");
        return 2;
    }
    // Presents that do not wait for the display, as the DLL's benchmark's.
    presenter.params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    MonitorPresenter monitors;
    FrameSource frames;
    SaverSettings settings;
    settings.folder = Narrow(argv[1]);
    settings.pictureTimeMs = 600'000;  // one picture held all along
    if (FAILED(presenter.device->Reset(&presenter.params)) ||
        !StartMonitorScreens(&monitors, &presenter, windows) ||
        !StartFrames(&frames, settings, presenter.device, presenter.width, presenter.height, "",
                     UnpackBundledPictures())) {
        std::printf("the screensaver's frames did not start\n");
        return 2;
    }

    // Each present is waited for to its end on the device (WaitForDevice).
    IDirect3DQuery9* done = nullptr;
    if (FAILED(presenter.device->CreateQuery(D3DQUERYTYPE_EVENT, &done))) return 2;
    std::vector<double> render, present;
    render.reserve(8192);
    present.reserve(8192);
    const double start = NowMs();
    for (double now = start; now - start < seconds * 1000; now = NowMs()) {
        const double from = NowMs();
        if (!BeginPresent(&presenter)) break;
        RenderFrame(&frames);
        const double took = NowMs() - from;
        PresentOnMonitors(&monitors);
        tp::bench::WaitForDevice(done);
        const double presented = NowMs() - from - took;
        if (from - start >= tp::bench::kHoldFromMs && render.size() < render.capacity()) {
            render.push_back(took);
            present.push_back(presented);
        }
        tp::bench::PaceFrame(now);
    }
    done->Release();
    UnloadFrames(&frames);
    StopMonitorScreens(&monitors);
    DestroyPresenter(&presenter);
    for (HWND window : windows) DestroyWindow(window);
    CoUninitialize();
    if (render.empty()) return 2;
    const char* simd = std::getenv("TIDEPOOL_SIMD");
    std::printf(
        "saver_frame %dx%d windows %d TIDEPOOL_SIMD=%s hold frames %zu median %.3f ms"
        " present median %.3f ms\n",
        presenter.width, presenter.height, count, simd != nullptr ? simd : "", render.size(),
        Median(render), Median(present));
    return 0;
}
