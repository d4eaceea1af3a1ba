#include "screensaver/present_monitors.h"

#include "screensaver/clock.h"
#include "screensaver/monitors.h"

namespace tp::saver {
namespace {

// Wine never shows a drawing on a child window whose top-level window is
// another process's (the settings dialog's preview), whatever DC it comes
// from, but does show it drawn on that top-level window's own DC at the
// child's place. Windows gets the child's own DC, as usual (that path is
// untested: only Wine runs the tests).
HWND DrawTarget(HWND window, POINT* at) {
    *at = POINT{0, 0};
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    HWND root = GetAncestor(window, GA_ROOT);
    if (!wine || root == nullptr || root == window) return window;
    DWORD ours = 0, theirs = 0;
    GetWindowThreadProcessId(window, &ours);
    GetWindowThreadProcessId(root, &theirs);
    if (ours == theirs) return window;
    MapWindowPoints(window, root, at, 1);
    return root;
}

// width x height pixels drawn on every window, scaled to each.
void DrawOnScreens(MonitorPresenter* m, const void* bits, const BITMAPINFO& info, int width,
                   int height, double* othersMs) {
    double othersFrom = 0;
    for (size_t i = 0; i < m->screens.size(); ++i) {
        if (i == 1) othersFrom = NowMs();
        const MonitorScreen& s = m->screens[i];
        // A cache DC: a root ancestor's own style would clip its children away.
        HDC dc = s.drawOn == s.window ? GetDC(s.window) : GetDCEx(s.drawOn, nullptr, DCX_CACHE);
        if (dc == nullptr) continue;
        // The frame is the first screen's view; the others show its middle
        // in their own shapes.
        const MonitorScreen& view = m->screens[0];
        const SourceRect from =
            CropForScreen(width, height, view.width, view.height, s.width, s.height);
        if (s.width == width && s.height == height && from.width == width) {
            SetDIBitsToDevice(dc, s.at.x, s.at.y, static_cast<DWORD>(width),
                              static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height), bits,
                              &info, DIB_RGB_COLORS);
        } else {
            SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, s.at.x, s.at.y, nullptr);
            StretchDIBits(dc, s.at.x, s.at.y, s.width, s.height, from.x, from.y, from.width,
                          from.height, bits, &info, DIB_RGB_COLORS, SRCCOPY);
        }
        ReleaseDC(s.drawOn, dc);
    }
    *othersMs = m->screens.size() > 1 ? NowMs() - othersFrom : 0;
}

// The frame read back once, then drawn on every window.
bool PresentThroughGdi(MonitorPresenter* m, double* othersMs) {
    D3dPresenter* p = m->main;
    BITMAPINFO info{};
    bool lost = false;
    const void* bits = LockFrameForGdi(p, &info, &lost);
    if (bits == nullptr) return !lost;
    DrawOnScreens(m, bits, info, p->width, p->height, othersMs);
    p->readback->UnlockRect();
    return true;
}

// Every other screen gets the back buffer stretched into its own chain and
// presented at once; then the drawing window's present, which waits for
// the display.
bool PresentThroughDirect3D(MonitorPresenter* m, double* othersMs) {
    D3dPresenter* p = m->main;
    const double from = NowMs();
    if (m->screens.size() > 1) {
        IDirect3DSurface9* frame = nullptr;
        if (FAILED(p->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &frame))) return false;
        for (size_t i = 1; i < m->screens.size(); ++i) {
            MonitorScreen& s = m->screens[i];
            // The back buffer is the drawing monitor's view; this one shows
            // its middle in its own shape.
            const SourceRect part =
                CropForScreen(p->width, p->height, p->width, p->height, s.width, s.height);
            const RECT source{part.x, part.y, part.x + part.width, part.y + part.height};
            p->device->StretchRect(frame, &source, s.back, nullptr, D3DTEXF_LINEAR);
            if (s.chain->Present(nullptr, nullptr, nullptr, nullptr, 0) == D3DERR_DEVICELOST) {
                frame->Release();
                return false;
            }
        }
        frame->Release();
    }
    *othersMs = NowMs() - from;
    return p->device->Present(nullptr, nullptr, nullptr, nullptr) != D3DERR_DEVICELOST;
}

}  // namespace

bool StartMonitorScreens(MonitorPresenter* monitors, D3dPresenter* main,
                         const std::vector<HWND>& windows) {
    StopMonitorScreens(monitors);
    monitors->main = main;
    for (size_t i = 0; i < windows.size(); ++i) {
        MonitorScreen s;
        s.window = windows[i];
        s.drawOn = DrawTarget(s.window, &s.at);
        RECT client{};
        GetClientRect(s.window, &client);
        s.width = i == 0 ? main->width : (client.right > 0 ? client.right : 1);
        s.height = i == 0 ? main->height : (client.bottom > 0 ? client.bottom : 1);
        if (i > 0 && main->via == PresentVia::Direct3D) {
            D3DPRESENT_PARAMETERS params{};
            params.BackBufferWidth = static_cast<UINT>(s.width);
            params.BackBufferHeight = static_cast<UINT>(s.height);
            params.BackBufferFormat = main->params.BackBufferFormat;
            params.BackBufferCount = 1;
            params.SwapEffect = D3DSWAPEFFECT_DISCARD;
            params.hDeviceWindow = s.window;
            params.Windowed = TRUE;
            params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
            if (FAILED(main->device->CreateAdditionalSwapChain(&params, &s.chain)) ||
                FAILED(s.chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s.back))) {
                if (s.chain != nullptr) s.chain->Release();
                StopMonitorScreens(monitors);
                return false;
            }
        }
        monitors->screens.push_back(s);
    }
    return true;
}

bool PresentOnMonitors(MonitorPresenter* monitors) {
    D3dPresenter* p = monitors->main;
    p->device->EndScene();
    const double from = NowMs();
    double others = 0;
    const bool ok = p->via == PresentVia::Gdi ? PresentThroughGdi(monitors, &others)
                                              : PresentThroughDirect3D(monitors, &others);
    monitors->othersMs = others;
    monitors->mainMs = NowMs() - from - others;
    return ok;
}

void PresentPixelsOnMonitors(MonitorPresenter* monitors, const void* bgra, int width, int height) {
    const BITMAPINFO info = TopDownBgra(width, height);
    const double from = NowMs();
    double others = 0;
    DrawOnScreens(monitors, bgra, info, width, height, &others);
    monitors->othersMs = others;
    monitors->mainMs = NowMs() - from - others;
}

void StopMonitorScreens(MonitorPresenter* monitors) {
    for (MonitorScreen& s : monitors->screens) {
        if (s.back != nullptr) s.back->Release();
        if (s.chain != nullptr) s.chain->Release();
    }
    monitors->screens.clear();
}

}  // namespace tp::saver
