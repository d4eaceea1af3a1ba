// The two present paths side by side, on one device and one core session:
// a frame drawn once is presented by GDI on two windows (one at the drawing
// size, one scaled) and by Direct3D on two more of the same sizes. The
// render target is read before each path presents; the two reads must be
// the same bytes. The script then captures the windows and compares them.
//
//   tidepool_present_check STOP-FILE
//   tidepool_present_check display-change
//
// display-change tells every top-level window that the displays changed
// (as the system does when a monitor comes or goes) and exits.
//
// Windows: Direct3D at (0,0) 320x240 and (0,260) 400x300, GDI at (400,0)
// 320x240 and (400,260) 400x300. Prints "presented" once the compared frame
// is on all four, holds them until STOP-FILE exists (at most a minute), and
// exits 0, or 1 when the target bytes differ, 2 when something could not
// start.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "screensaver/frames.h"
#include "screensaver/pictures.h"
#include "screensaver/present_monitors.h"

namespace {

using namespace tp::saver;

LRESULT CALLBACK HoldProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
        ValidateRect(window, nullptr);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND MakeWindow(int x, int y, int width, int height) {
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST, L"TidepoolPresentCheck", L"", WS_POPUP | WS_VISIBLE, x, y,
                        width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
    }
    return window;
}

void Pump(DWORD milliseconds) {
    const ULONGLONG until = GetTickCount64() + milliseconds;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    } while (GetTickCount64() < until);
}

// The render target's bytes as they are now.
bool ReadTarget(IDirect3DDevice9* device, IDirect3DSurface9* into, int height,
                std::vector<unsigned char>* bytes) {
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target))) return false;
    const HRESULT hr = device->GetRenderTargetData(target, into);
    target->Release();
    D3DLOCKED_RECT locked{};
    if (FAILED(hr) || FAILED(into->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
    const auto* bits = static_cast<const unsigned char*>(locked.pBits);
    bytes->assign(bits, bits + static_cast<size_t>(locked.Pitch) * static_cast<size_t>(height));
    into->UnlockRect();
    return true;
}

// The mean of the colour bytes (B, G, R; the fourth byte is unused).
double MeanColour(const std::vector<unsigned char>& bytes) {
    double sum = 0;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) sum += bytes[i] + bytes[i + 1] + bytes[i + 2];
    return bytes.empty() ? 0 : sum / static_cast<double>(bytes.size() / 4 * 3);
}

int Run(const wchar_t* stopFile) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HoldProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TidepoolPresentCheck";
    RegisterClassW(&wc);
    HWND d3dMain = MakeWindow(0, 0, 320, 240), d3dScaled = MakeWindow(0, 260, 400, 300);
    HWND gdiMain = MakeWindow(400, 0, 320, 240), gdiScaled = MakeWindow(400, 260, 400, 300);
    if (!d3dMain || !d3dScaled || !gdiMain || !gdiScaled) return 2;

    D3dPresenter presenter;
    if (!CreatePresenter(&presenter, d3dMain, PresentVia::Direct3D)) {
        std::puts("no Direct3D 9 device");
        return 2;
    }
    // The GDI path reads the frame back into this; the device is the same.
    IDirect3DSurface9* mine = nullptr;
    if (FAILED(presenter.device->CreateOffscreenPlainSurface(
            static_cast<UINT>(presenter.width), static_cast<UINT>(presenter.height),
            presenter.params.BackBufferFormat, D3DPOOL_SYSTEMMEM, &presenter.readback, nullptr)) ||
        FAILED(presenter.device->CreateOffscreenPlainSurface(
            static_cast<UINT>(presenter.width), static_cast<UINT>(presenter.height),
            presenter.params.BackBufferFormat, D3DPOOL_SYSTEMMEM, &mine, nullptr)))
        return 2;
    MonitorPresenter byDirect3D, byGdi;
    FrameSource frames;
    if (!StartMonitorScreens(&byDirect3D, &presenter, {d3dMain, d3dScaled})) return 2;
    presenter.via = PresentVia::Gdi;
    StartMonitorScreens(&byGdi, &presenter, {gdiMain, gdiScaled});
    presenter.via = PresentVia::Direct3D;
    SaverSettings settings;
    settings.fadeTimeMs = 1000;  // the first picture up soon
    // No folder: the bundled pictures.
    if (!StartFrames(&frames, settings, presenter.device, presenter.width, presenter.height, "",
                     UnpackBundledPictures()))
        return 2;

    // Frames until the picture has come up (the target no longer dark),
    // then the compared one.
    std::vector<unsigned char> beforeGdi, beforeDirect3D;
    const ULONGLONG until = GetTickCount64() + 60'000;
    for (int frame = 1; GetTickCount64() < until; ++frame) {
        if (!BeginPresent(&presenter)) continue;
        RenderFrame(&frames);
        // Read before the present, which leaves the back buffer undefined.
        const bool up = frame % 16 == 0 &&
                        ReadTarget(presenter.device, mine, presenter.height, &beforeGdi) &&
                        MeanColour(beforeGdi) > 24;
        PresentOnMonitors(&byDirect3D);
        Pump(15);
        if (up) break;
    }
    if (!BeginPresent(&presenter)) return 2;
    RenderFrame(&frames);
    const bool read = ReadTarget(presenter.device, mine, presenter.height, &beforeGdi);
    presenter.via = PresentVia::Gdi;
    PresentOnMonitors(&byGdi);
    const bool readAgain = ReadTarget(presenter.device, mine, presenter.height, &beforeDirect3D);
    presenter.via = PresentVia::Direct3D;
    PresentOnMonitors(&byDirect3D);
    const bool same = read && readAgain && beforeGdi == beforeDirect3D;
    std::printf("target bytes %s (%zu bytes, mean %.1f)\npresented\n",
                same ? "identical" : "differ", beforeGdi.size(), MeanColour(beforeGdi));
    std::fflush(stdout);
    for (int i = 0; i < 1200 && GetFileAttributesW(stopFile) == INVALID_FILE_ATTRIBUTES; ++i)
        Pump(50);

    UnloadFrames(&frames);
    StopMonitorScreens(&byGdi);
    StopMonitorScreens(&byDirect3D);
    mine->Release();
    DestroyPresenter(&presenter);
    return same ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"display-change") == 0) {
        const LPARAM size =
            MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, size, SMTO_ABORTIFHUNG, 5000,
                            &answer);
        return 0;
    }
    if (argc != 2) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = Run(argv[1]);
    CoUninitialize();
    return status;
}
