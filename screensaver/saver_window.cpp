#include "screensaver/saver_window.h"

#include <windowsx.h>

#include <cmath>
#include <cstdio>

#include "host/present_judge.h"
#include "screensaver/clock.h"
#include "screensaver/exit_deadline.h"
#include "screensaver/frames.h"
#include "screensaver/input_rules.h"
#include "screensaver/monitors.h"
#include "screensaver/presenter.h"
#include "screensaver/stats.h"
#include "screensaver/windows_text.h"

namespace tp::saver {
namespace {

constexpr const wchar_t* kWindowClass = L"TidepoolSaverWindow";

struct Run {
    bool preview = false;
    HWND parent = nullptr;
    MouseWatch mouse;
    bool ending = false;
    DWORD endInputTime = 0;  // GetMessageTime of the input that ended it
    SaverStats stats;
    std::vector<HWND> windows;  // full screen: one per monitor, the drawing one first
    // Full screen: the monitors the windows were made for, and the list read
    // about once a second to compare (a mode change may come without
    // WM_DISPLAYCHANGE, as under Wine with xrandr); its room is kept.
    std::vector<MonitorRect> monitors, monitorsNow;
    double monitorsCheckedMs = 0;
};

constexpr double kMonitorCheckMs = 1000;

void End(HWND window, Run* run, const char* reason, bool fromInput) {
    if (run->ending) return;
    run->ending = true;
    run->stats.endReason = reason;
    if (fromInput) run->endInputTime = static_cast<DWORD>(GetMessageTime());
    // The loop ends, and tears down the device before the window it is on.
    (void)window;
    PostQuitMessage(0);
}

LRESULT CALLBACK SaverProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Run* run = reinterpret_cast<Run*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (run == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_DESTROY:
            End(window, run, "closed", false);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // every frame covers the window
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_CLOSE:
            End(window, run, "close", false);
            return 0;
        default:
            break;
    }
    if (run->preview) return DefWindowProcW(window, message, wparam, lparam);

    // Full screen: any key, click or real move ends it.
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            End(window, run, "key", true);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            End(window, run, "click", true);
            return 0;
        case WM_MOUSEMOVE: {
            POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ClientToScreen(window, &at);
            if (MouseMoveEnds(&run->mouse, at.x, at.y)) End(window, run, "mouse", true);
            return 0;
        }
        case WM_ACTIVATEAPP:
            if (wparam == FALSE) End(window, run, "deactivated", false);
            return 0;
        case WM_DISPLAYCHANGE:
            // A monitor came, went or changed size: the windows no longer
            // match the monitors. The system starts the screensaver again.
            End(window, run, "display change", false);
            return 0;
        case WM_SYSCOMMAND:
            // Another start of the screensaver, or a menu, while it runs.
            if ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND MakeWindow(Run* run) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = SaverProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    if (run->preview) {
        RECT area{};
        GetClientRect(run->parent, &area);
        return CreateWindowExW(0, kWindowClass, L"Tidepool", WS_CHILD | WS_VISIBLE, 0, 0,
                               area.right, area.bottom, run->parent, nullptr, instance, run);
    }
    // A window on every monitor; the first is the one the core draws on.
    run->monitors = ListMonitors();
    run->monitorsNow.reserve(run->monitors.size() + 8);
    run->monitorsCheckedMs = NowMs();
    const MonitorLayout layout = LayOutMonitors(run->monitors);
    for (const MonitorWindow& m : layout.windows) {
        HWND window = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, L"Tidepool", WS_POPUP,
                                      m.area.left, m.area.top, m.area.right - m.area.left,
                                      m.area.bottom - m.area.top, nullptr, nullptr, instance, run);
        if (window == nullptr) continue;
        ShowWindow(window, SW_SHOW);
        run->windows.push_back(window);
        NoteMonitor(&run->stats, m.area.left, m.area.top, m.area.right, m.area.bottom);
    }
    if (run->windows.empty()) return nullptr;
    SetForegroundWindow(run->windows[0]);
    SetFocus(run->windows[0]);
    return run->windows[0];
}

// Frames paced by the present when it waits for the display; by a timer
// where it does not (a virtual display).
struct PresentPacing {
    HANDLE timer = nullptr;
    bool byTimer = false;
    double periodMs = 1000.0 / 60;
    host::PresentJudge judge;
};

// Windows 10 1803 and later; older systems refuse it and get the plain timer.
constexpr DWORD kHighResolutionTimer = 0x00000002;

void NoteInterval(PresentPacing* pacer, double intervalMs) {
    if (pacer->byTimer || pacer->judge.Waits(intervalMs)) {
        return;
    }
    pacer->timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    if (pacer->timer == nullptr) pacer->timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (pacer->timer != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(pacer->periodMs * 10'000);
        pacer->byTimer =
            SetWaitableTimer(pacer->timer, &due, static_cast<LONG>(std::lround(pacer->periodMs)),
                             nullptr, nullptr, FALSE) != FALSE;
    }
}

bool PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

void WriteStats(const Run& run) {
    const std::string& path = run.stats.settings.statsFile;
    if (path.empty()) return;
    FILE* file = _wfopen(Wide(path).c_str(), L"wb");
    if (file == nullptr) return;
    const std::string text = FormatStats(run.stats);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The back ends to try, best first. The little preview and the test switch
// copy through GDI; so does a full-screen run whose device cannot present on
// its windows. Without a Direct3D 9 device the core draws in memory.
std::vector<const PresenterBackEnd*> BackEnds(const RunRequest& request) {
    if (request.noDirect3D) return {&kMemoryPresenter};
    if (request.preview || request.gdi) return {&kGdiPresenter, &kMemoryPresenter};
    return {&kDirect3DPresenter, &kGdiPresenter, &kMemoryPresenter};
}

void NoteFirstFrame(Run* run, HWND window, ULONGLONG startTick) {
    run->stats.focus = GetForegroundWindow() == window ? "foreground"
                       : GetActiveWindow() == window   ? "active"
                       : GetFocus() == window          ? "focus"
                                                       : "none";
    run->stats.startMs = static_cast<double>(GetTickCount64() - startTick);
}

// Frames until the window ends: each drawn by the core, then presented.
void FrameLoop(Run* run, HWND window, Presenter* presenter, FrameSource* frames,
               ULONGLONG startTick) {
    PresentPacing pacer;
    if (presenter->d3d.refreshHz >= 24 && presenter->d3d.refreshHz <= 500)
        pacer.periodMs = 1000.0 / presenter->d3d.refreshHz;
    pacer.judge = host::PresentJudge(pacer.periodMs);
    double last = 0;
    bool first = true;
    while (PumpMessages()) {
        if (run->preview && !IsWindow(run->parent)) {
            End(window, run, "parent", false);
            continue;
        }
        if (!run->preview && NowMs() - run->monitorsCheckedMs >= kMonitorCheckMs) {
            // As WM_DISPLAYCHANGE: the windows no longer match the monitors.
            run->monitorsCheckedMs = NowMs();
            ListMonitorsInto(&run->monitorsNow);
            if (!SameMonitors(run->monitors, run->monitorsNow)) {
                End(window, run, "display change", false);
                continue;
            }
        }
        if (pacer.byTimer) {
            const DWORD woke =
                MsgWaitForMultipleObjects(1, &pacer.timer, FALSE, INFINITE, QS_ALLINPUT);
            if (woke != WAIT_OBJECT_0) continue;  // a message: pump it first
        }
        const double begin = NowMs();
        const double interval = first ? 0 : begin - last;
        last = begin;
        if (!BeginFrame(presenter)) {
            // Lost (a lock screen, a mode change): wait for it to come back.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            continue;
        }
        RenderFrame(frames);
        const double drawn = NowMs();
        PresentFrame(presenter, MemoryFrame(frames));
        if (!run->preview)
            NotePresent(&run->stats, static_cast<float>(presenter->monitors.mainMs),
                        static_cast<float>(presenter->monitors.othersMs));
        if (first) NoteFirstFrame(run, window, startTick);
        first = false;
        NoteFrame(&run->stats, static_cast<float>(drawn - begin), static_cast<float>(interval));
        NoteInterval(&pacer, interval);
    }
    run->stats.pacing = pacer.byTimer ? "timer" : "display";
    if (pacer.timer != nullptr) CloseHandle(pacer.timer);
}

void NoteLibrary(SaverStats* stats, const FrameSource& frames) {
    stats->stopMs = frames.stopMs;
    stats->pictures = frames.pictures;
    stats->fallback = frames.fallback;
    stats->note = frames.note;
    stats->entries = frames.entries;
    stats->shown = frames.shown;
    stats->walkMs = frames.walkMs;
}

}  // namespace

int RunSaver(const RunRequest& request) {
    Run run;
    run.preview = request.preview;
    run.parent = request.parent;
    run.stats.mode = request.preview ? "preview" : "screen";
    run.stats.settings = request.settings;
    ReserveStats(&run.stats);
    run.stats.dpiAwareness = DpiAwareness();
    if (!request.preview) {
        POINT at{};
        if (GetCursorPos(&at)) AnchorMouse(&run.mouse, at.x, at.y);
        ShowCursor(FALSE);
    }

    HWND window = MakeWindow(&run);
    if (window == nullptr) return 1;
    Presenter presenter;
    FrameSource frames;
    int status = 0;
    const std::vector<HWND> windows = request.preview ? std::vector<HWND>{window} : run.windows;
    if (!ChoosePresenter(&presenter, BackEnds(request), windows)) {
        run.stats.present = "none";
        run.stats.endReason = "error: no window to present on";
        status = 1;
    } else {
        run.stats.present = presenter.backEnd->presentName;
        run.stats.device = presenter.backEnd->deviceName;
        if (!StartFrames(&frames, request.settings, CoreDevice(presenter), presenter.d3d.width,
                         presenter.d3d.height, request.picturesFolder, request.fallbackDir)) {
            run.stats.endReason = "error: the core did not start";
            status = 1;
        } else {
            // The module's frame is 256 x 256 (its quality level) when no plan holds.
            const FramePlan& plan = frames.plan;
            run.stats.frame = std::to_string(plan.width > 0 ? plan.width : 256) + " " +
                              std::to_string(plan.height > 0 ? plan.height : 256) + " " +
                              std::to_string(plan.slotSize);
        }
    }
    if (status == 0) FrameLoop(&run, window, &presenter, &frames, request.startTick);

    // Gone from the screen at once, and the next start free to run. The
    // rest has a budget: the session's end may wait for a decode or a folder
    // listing in flight that nothing interrupts.
    if (!request.preview)
        for (HWND shown : run.windows)
            if (IsWindow(shown)) ShowWindow(shown, SW_HIDE);
    if (!request.preview) ShowCursor(TRUE);
    if (request.guard != nullptr) {
        ReleaseMutex(request.guard);
        CloseHandle(request.guard);
    }
    if (run.endInputTime != 0)
        run.stats.endLatencyMs =
            static_cast<double>(static_cast<DWORD>(GetTickCount() - run.endInputTime));
    StopFrames(&frames);
    NoteLibrary(&run.stats, frames);
    ExitDeadline deadline;
    ArmExitDeadline(&deadline, kExitBudgetMs, static_cast<UINT>(status), [&run] {
        run.stats.exit = "cut off";
        WriteStats(run);
    });
    UnloadFrames(&frames);
    StopPresenter(&presenter);
    if (IsWindow(window)) DestroyWindow(window);
    for (HWND other : run.windows)
        if (IsWindow(other)) DestroyWindow(other);
    FinishBeforeDeadline(&deadline);
    run.stats.unloadMs = frames.unloadMs;
    run.stats.exit = "clean";
    WriteStats(run);
    return status;
}

}  // namespace tp::saver
