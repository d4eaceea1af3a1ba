// Presenting one drawn frame on every monitor's window. The core draws once,
// into the device's back buffer on the largest monitor's window (see
// present_d3d9.h); each other monitor shows its middle in its own shape,
// scaled (CropForScreen), never squashed. By Direct3D, a
// swap chain per other window gets the back buffer stretched into it and
// presents without waiting for the display (the drawing window's present
// paces the frames). By GDI, the back buffer is read back once and drawn on
// every window with StretchDIBits: no present of the device at all.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <vector>

#include "screensaver/present_d3d9.h"

namespace tp::saver {

struct MonitorScreen {
    HWND window = nullptr;
    // Where the GDI copy draws: the window's own DC at 0,0, or (a child of
    // another process's window under Wine) its root ancestor's at the offset.
    HWND drawOn = nullptr;
    POINT at{};
    int width = 0, height = 0;
    IDirect3DSwapChain9* chain = nullptr;  // Direct3D only
    IDirect3DSurface9* back = nullptr;     // the chain's back buffer
};

struct MonitorPresenter {
    D3dPresenter* main = nullptr;        // the device and the drawing window; not owned
    std::vector<MonitorScreen> screens;  // the drawing window first, then the others
    double mainMs = 0, othersMs = 0;     // the last present's parts
};

// Screens for windows (the first is main's own window, which the device
// draws on at its size); false, with nothing held, when a swap chain cannot
// be made.
bool StartMonitorScreens(MonitorPresenter* monitors, D3dPresenter* main,
                         const std::vector<HWND>& windows);
// Closes the frame's scene and shows it on every screen; false when the
// device is lost.
bool PresentOnMonitors(MonitorPresenter* monitors);
// A frame the core drew in memory (no device: rows of width * 4 bytes B, G,
// R, A), scaled onto every screen through GDI.
void PresentPixelsOnMonitors(MonitorPresenter* monitors, const void* bgra, int width, int height);
void StopMonitorScreens(MonitorPresenter* monitors);

}  // namespace tp::saver
