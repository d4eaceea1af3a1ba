/*
 * Asks Windows for the monitor list and the DPI awareness that the portable layout code cannot
 * find out itself. ListMonitorsInto passes its vector through EnumDisplayMonitors to AddMonitor,
 * which appends one entry per call, and ListMonitors wraps it for callers without a vector to
 * reuse.
 */
#include <windows.h>

#include "screensaver/monitors.h"

namespace tp::saver {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    // GetMonitorInfoW needs the size set beforehand, as it tells the structure's version.
    info.cbSize = sizeof(info);
    // TRUE goes on with the enumeration, so one unreadable monitor costs only its own entry.
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    MonitorRect m;
    m.left = info.rcMonitor.left;
    m.top = info.rcMonitor.top;
    m.right = info.rcMonitor.right;
    m.bottom = info.rcMonitor.bottom;
    m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    reinterpret_cast<std::vector<MonitorRect>*>(list)->push_back(m);
    return TRUE;
}

}  // namespace

void ListMonitorsInto(std::vector<MonitorRect>* list) {
    list->clear();
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(list));
    if (list->empty()) {
        // No list from the system: the primary screen as the metrics give it.
        list->push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), true});
    }
}

std::vector<MonitorRect> ListMonitors() {
    std::vector<MonitorRect> list;
    ListMonitorsInto(&list);
    return list;
}

const char* DpiAwareness() {
    // Windows 10 1607 and later; looked up so that older systems still start.
    using GetContext = HANDLE(WINAPI*)();
    using GetAwareness = int(WINAPI*)(HANDLE);
    // Gives the module already loaded, without adding a reference, so there is nothing to free.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto context = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    auto awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    // Both functions are needed: the first gives the context that the second turns into a number.
    if (context == nullptr || awareness == nullptr) return "unknown";
    switch (awareness(context())) {
        case 0:
            return "unaware";
        case 1:
            return "system";
        case 2:
            return "per-monitor";
        default:
            return "unknown";
    }
}

}  // namespace tp::saver
