#include "screensaver/present_d3d9.h"

namespace tp::saver {

bool CreatePresenter(D3dPresenter* presenter, HWND window) {
    *presenter = D3dPresenter{};
    RECT client{};
    GetClientRect(window, &client);
    presenter->window = window;
    presenter->width = client.right > 0 ? client.right : 1;
    presenter->height = client.bottom > 0 ? client.bottom : 1;
    presenter->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (presenter->d3d == nullptr) return false;
    D3DDISPLAYMODE mode{};
    if (SUCCEEDED(presenter->d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        presenter->refreshHz = mode.RefreshRate;

    D3DPRESENT_PARAMETERS& p = presenter->params;
    p.BackBufferWidth = static_cast<UINT>(presenter->width);
    p.BackBufferHeight = static_cast<UINT>(presenter->height);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    // The core locks its render targets from the CPU every frame.
    const DWORD behaviour = D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED;
    HRESULT hr = presenter->d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                              behaviour | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                              &presenter->device);
    if (FAILED(hr)) {
        hr = presenter->d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                          behaviour | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                          &presenter->device);
    }
    if (FAILED(hr)) {
        DestroyPresenter(presenter);
        return false;
    }
    return true;
}

bool BeginPresent(D3dPresenter* presenter) {
    if (FAILED(presenter->device->TestCooperativeLevel())) return false;
    presenter->device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    return SUCCEEDED(presenter->device->BeginScene());
}

bool EndPresent(D3dPresenter* presenter) {
    presenter->device->EndScene();
    return presenter->device->Present(nullptr, nullptr, nullptr, nullptr) != D3DERR_DEVICELOST;
}

void DestroyPresenter(D3dPresenter* presenter) {
    if (presenter->device != nullptr) presenter->device->Release();
    if (presenter->d3d != nullptr) presenter->d3d->Release();
    presenter->device = nullptr;
    presenter->d3d = nullptr;
}

}  // namespace tp::saver
