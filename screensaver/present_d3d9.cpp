/*
 * Sets up the Direct3D 9 device that frames are drawn on and brings them to a window, either by
 * Present or by a copy in system memory for GDI. CreatePresenter fills the presenter for both
 * ways; CreateDevicelessPresenter records only the window, size and refresh rate, so BeginPresent,
 * EndPresent and LockFrameForGdi must not be called after it. On a device, drawing happens between
 * a BeginPresent that returned true and the end of its scene. DestroyPresenter releases what
 * either one made.
 */
#include "screensaver/present_d3d9.h"

namespace tp::saver {

namespace {

constexpr const wchar_t* kDeviceWindowClass = L"TidepoolDeviceWindow";

// A 1 x 1 popup that is never shown, for a device whose frames reach the real window through GDI.
// Registering the class again fails harmlessly, as the existing class still serves.
HWND MakeDeviceWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kDeviceWindowClass;
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOOLWINDOW, kDeviceWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                           nullptr, wc.hInstance, nullptr);
}

}  // namespace

// Describes 32-bit rows without padding between them, so width must be the full row length in
// pixels.
BITMAPINFO TopDownBgra(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// On success the readback surface stays locked and the returned pointer is good only until the
// caller unlocks it. Null means no frame this time, and lost tells whether the device is the
// reason.
const void* LockFrameForGdi(D3dPresenter* p, BITMAPINFO* info, bool* lost) {
    *lost = false;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(p->device->GetRenderTarget(0, &target))) {
        *lost = true;
        return nullptr;
    }
    // Copies from video to system memory, which needs both surfaces to have the same size and
    // format; readback is made to match the back buffer.
    const HRESULT hr = p->device->GetRenderTargetData(target, p->readback);
    // GetRenderTarget added a reference; keeping it would stop a later device reset.
    target->Release();
    *lost = hr == D3DERR_DEVICELOST;
    D3DLOCKED_RECT locked{};
    if (FAILED(hr) || FAILED(p->readback->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return nullptr;
    *info = TopDownBgra(locked.Pitch / 4, p->height);
    // The bitmap's width comes from the pitch, because rows may be padded: a pitch of 5504 bytes
    // means 1376 pixels, even for a frame 1366 wide.
    return locked.pBits;
}

// The old contents are overwritten without being released, so a presenter in use must go through
// DestroyPresenter first.
bool CreatePresenter(D3dPresenter* presenter, HWND window, PresentVia via) {
    *presenter = D3dPresenter{};
    RECT client{};
    GetClientRect(window, &client);
    presenter->via = via;
    presenter->window = window;
    HWND deviceWindow = window;
    if (via == PresentVia::Gdi) {
        presenter->deviceWindow = deviceWindow = MakeDeviceWindow();
        if (deviceWindow == nullptr) return false;
    }
    // A client area can be empty, and a windowed back buffer size of 0 would mean the window's own
    // size; 1 keeps width and height equal to the real buffer.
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
    p.hDeviceWindow = deviceWindow;
    p.Windowed = TRUE;
    // Present waits for the vertical blank where the driver honours it.
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    // The core locks its render targets from the CPU every frame.
    const DWORD behaviour = D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED;
    HRESULT hr = presenter->d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, deviceWindow,
                                              behaviour | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                              &presenter->device);
    // Some adapters have no hardware vertex processing; the second try does that part on the CPU
    // and still draws on the same device type.
    if (FAILED(hr)) {
        hr = presenter->d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, deviceWindow,
                                          behaviour | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                          &presenter->device);
    }
    if (SUCCEEDED(hr) && via == PresentVia::Gdi) {
        // GetRenderTargetData accepts only a surface in system memory as its destination.
        hr = presenter->device->CreateOffscreenPlainSurface(p.BackBufferWidth, p.BackBufferHeight,
                                                            p.BackBufferFormat, D3DPOOL_SYSTEMMEM,
                                                            &presenter->readback, nullptr);
    }
    if (FAILED(hr)) {
        // Also reached when the device exists but its readback surface could not be made, so
        // everything is released together.
        DestroyPresenter(presenter);
        return false;
    }
    return true;
}

void CreateDevicelessPresenter(D3dPresenter* presenter, HWND window) {
    *presenter = D3dPresenter{};
    RECT client{};
    GetClientRect(window, &client);
    presenter->via = PresentVia::Gdi;
    presenter->window = window;
    presenter->width = client.right > 0 ? client.right : 1;
    presenter->height = client.bottom > 0 ? client.bottom : 1;
    if (HDC dc = GetDC(window)) {
        const int hz = GetDeviceCaps(dc, VREFRESH);
        presenter->refreshHz = hz > 1 ? static_cast<unsigned>(hz) : 0;  // 0, 1: the default
        ReleaseDC(window, dc);
    }
}

bool BeginPresent(D3dPresenter* presenter) {
    // Fails both while the device is lost and when it is ready to be reset. False means that no
    // scene is open, so EndPresent must not follow.
    if (FAILED(presenter->device->TestCooperativeLevel())) return false;
    presenter->device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    return SUCCEEDED(presenter->device->BeginScene());
}

bool EndPresent(D3dPresenter* presenter) {
    presenter->device->EndScene();
    // Only a lost device counts as failure here; other errors return true.
    return presenter->device->Present(nullptr, nullptr, nullptr, nullptr) != D3DERR_DEVICELOST;
}

// Children go before the objects that made them, and the window last, since the device presents to
// it. Null members are skipped and the pointers cleared, so half-built presenters and repeated
// calls are fine.
void DestroyPresenter(D3dPresenter* presenter) {
    if (presenter->readback != nullptr) presenter->readback->Release();
    if (presenter->device != nullptr) presenter->device->Release();
    if (presenter->d3d != nullptr) presenter->d3d->Release();
    if (presenter->deviceWindow != nullptr) DestroyWindow(presenter->deviceWindow);
    presenter->readback = nullptr;
    presenter->device = nullptr;
    presenter->d3d = nullptr;
    presenter->deviceWindow = nullptr;
}

}  // namespace tp::saver
