// Presenting on one window with a Direct3D 9 device of our own, which the
// core draws on through its Direct3D back end.
#pragma once

#include <d3d9.h>
#include <windows.h>

namespace tp::saver {

struct D3dPresenter {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS params{};
    int width = 0, height = 0;
    unsigned refreshHz = 0;  // the display's, 0 when it names none
};

// A windowed HAL device on window (its client size), presenting with the
// display's refresh; false, with nothing held, when there is none.
bool CreatePresenter(D3dPresenter* presenter, HWND window);
// Opens the frame's scene; false when the device cannot draw now (lost).
bool BeginPresent(D3dPresenter* presenter);
// Closes the scene and presents; false when the device is lost.
bool EndPresent(D3dPresenter* presenter);
void DestroyPresenter(D3dPresenter* presenter);

}  // namespace tp::saver
