// Presenting on one window. The core always draws on a Direct3D 9 device of
// our own (through its Direct3D back end); the frame then reaches the window
// either by the device's own present, or by a copy through GDI (see
// present_monitors.h), which the little preview window gets: it is a child of
// another process's window, where a device's present may not show (it does
// not under Wine).
#pragma once

#include <d3d9.h>
#include <windows.h>

namespace tp::saver {

enum class PresentVia { Direct3D, Gdi };

struct D3dPresenter {
    PresentVia via = PresentVia::Direct3D;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;                  // where the frames show
    HWND deviceWindow = nullptr;            // ours, hidden, for the GDI copy
    IDirect3DSurface9* readback = nullptr;  // system-memory copy of the back buffer (GDI)
    D3DPRESENT_PARAMETERS params{};
    int width = 0, height = 0;
    unsigned refreshHz = 0;  // the display's, 0 when it names none
};

// A windowed HAL device drawing window's client size, presented as `via`
// says; false, with nothing held, when there is none.
bool CreatePresenter(D3dPresenter* presenter, HWND window, PresentVia via);
// A GDI presenter with no device at all, for frames the core draws in
// memory: only the window, where the copy draws and its size.
void CreateDevicelessPresenter(D3dPresenter* presenter, HWND window);
// Opens the frame's scene; false when the device cannot draw now (lost).
bool BeginPresent(D3dPresenter* presenter);
// Closes the scene and shows it by the device's present (one window: see
// present_monitors.h for every monitor and GDI); false when the device is lost.
bool EndPresent(D3dPresenter* presenter);
void DestroyPresenter(D3dPresenter* presenter);
// GDI presenters: the frame read back into the readback surface and locked.
// Its bits, with the DIB header that draws them; null when there is nothing
// to draw (*lost: the device is lost). Unlock with readback->UnlockRect().
const void* LockFrameForGdi(D3dPresenter* presenter, BITMAPINFO* info, bool* lost);
// The DIB header of width x height pixels, rows top down, bytes B, G, R, x.
BITMAPINFO TopDownBgra(int width, int height);

}  // namespace tp::saver
