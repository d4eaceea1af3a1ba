// The Wine tests' helper: writes and reads settings through the
// screensaver's own settings code, works the settings dialog's controls,
// and plays the display settings page for /p (a parent window, the
// screensaver started inside it, the parent then destroyed).
//
//   tidepool_wine_helper save FOLDER PICTURE_MS FADE_MS TRAILS SPEED_PERCENT
//   tidepool_wine_helper load
//   tidepool_wine_helper dialog STEP...
//   tidepool_wine_helper preview SCR STOP-FILE [SWITCH...]
//   tidepool_wine_helper preview-child SCR STOP-FILE [SWITCH...]
//   tidepool_wine_helper walk FOLDER
//   tidepool_wine_helper decode FILE...
//
// load prints the settings as /s would read them, one "name value" a line,
// in the stats file's names. dialog waits (at most a minute) for the
// settings dialog to show, then takes each STEP in turn: a control's number
// clicks that button, NUMBER=TEXT sets that control's text, NUMBER! clicks
// without waiting for the answer (a click that opens a message box), and
// NUMBER@POSITION drags that slider there, ticks=NUMBER prints "ticks
// NUMBER COUNT" for that slider, box=ID waits for the dialog's message box, prints "box: TEXT"
// and clicks its button ID (6 yes, 7 no), and picker=NAME waits for Browse's folder picker and
// picks NAME in the folder it shows; status 1 when the dialog, a control, the box or the picker is
// missing or a click goes unanswered. decode prints, for each FILE, the Windows decoder's outcome
// as the library asks for it: "NAME REASON SHOWN-WIDTHxSHOWN-HEIGHT turned|upright" (REASON "none"
// for a picture). preview starts SCR /p PARENT [SWITCH...], prints "started", then once STOP-FILE
// exists (at most a minute) destroys the parent and prints "ended MS" once the screensaver has
// exited (or "still running" after 2 s, status 1). The parent is a 320 x 240 top-level window at
// the top left; for preview-child it is a child window at 40,30 of a 400 x 300 top-level one, as
// the display settings' preview monitor is.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

#include "platform/win64_paths.h"
#include "screensaver/settings_registry.h"
#include "screensaver/windows_text.h"
#include "textures/image_decoder.h"
#include "tidepool/embed.h"

namespace {

using namespace tp::saver;

int Save(int argc, wchar_t** argv) {
    if (argc != 7) return 2;
    SaverSettings settings = LoadSettings();
    settings.folder = Narrow(argv[2]);
    settings.pictureTimeMs = static_cast<uint32_t>(std::wcstoul(argv[3], nullptr, 10));
    settings.fadeTimeMs = static_cast<uint32_t>(std::wcstoul(argv[4], nullptr, 10));
    settings.trails = static_cast<uint32_t>(std::wcstoul(argv[5], nullptr, 10));
    settings.speedPercent = static_cast<uint32_t>(std::wcstoul(argv[6], nullptr, 10));
    return SaveSettings(settings) ? 0 : 1;
}

int Load() {
    const SaverSettings settings = LoadSettings();
    std::printf("folder %s\n", settings.folder.empty() ? "(Pictures)" : settings.folder.c_str());
    std::printf("%s %u\n", kPictureTime.name, settings.pictureTimeMs);
    std::printf("%s %u\n", kFadeTime.name, settings.fadeTimeMs);
    std::printf("%s %u\n", kTrails.name, settings.trails);
    std::printf("%s %u\n", kSpeed.name, settings.speedPercent);
    std::printf("%s %u\n", kKeepProportions.name, settings.keepProportions);
    std::printf("%s %s\n", kDetailValue, DetailName(settings.detail));
    std::printf("%s %s\n", kStatsFileValue, settings.statsFile.c_str());
    return 0;
}

// The shown top-level window of that class (null: any) and title, once it
// is there (at most a minute); null if it never is.
HWND AwaitWindow(const wchar_t* windowClass, const wchar_t* title) {
    for (int i = 0; i < 600; ++i) {
        HWND found = FindWindowW(windowClass, title);
        if (found != nullptr && IsWindowVisible(found)) return found;
        Sleep(100);
    }
    return nullptr;
}

// Until the window is gone (at most 20 s).
bool AwaitGone(HWND window) {
    for (int i = 0; i < 200 && IsWindow(window); ++i) Sleep(100);
    return !IsWindow(window);
}

// The dialog's message box (titled "Tidepool", where the dialog is
// "Tidepool settings"): its text printed, then its button id clicked.
bool AnswerBox(int id) {
    HWND box = AwaitWindow(L"#32770", L"Tidepool");
    if (box == nullptr) {
        std::printf("no message box within a minute\n");
        return false;
    }
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);  // a message box's text control
    std::printf("box: %s\n", Narrow(text).c_str());
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(GetDlgItem(box, id), BM_CLICK, 0, 0, SMTO_NORMAL, 20'000, &answer) ==
        0) {
        std::printf("the message box did not answer a click on %d\n", id);
        return false;
    }
    return AwaitGone(box);
}

BOOL CALLBACK FindEdit(HWND child, LPARAM param) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (std::wcscmp(name, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
}

// The folder picker that Browse opens (titled "Picture folder"): NAME typed
// as its file name, a name relative to the folder it shows, then its OK. The
// folder picked is NAME inside the folder it opened at.
bool AnswerPicker(const wchar_t* name) {
    HWND picker = AwaitWindow(nullptr, L"Picture folder");
    if (picker == nullptr) {
        std::printf("no folder picker within a minute\n");
        return false;
    }
    HWND edit = nullptr;
    EnumChildWindows(picker, FindEdit, reinterpret_cast<LPARAM>(&edit));
    DWORD_PTR answer = 0;
    if (edit == nullptr || GetDlgItem(picker, IDOK) == nullptr ||
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name), SMTO_NORMAL,
                            20'000, &answer) == 0) {
        std::printf("the folder picker has no name field or OK button\n");
        return false;
    }
    PostMessageW(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
    if (!AwaitGone(picker)) {
        std::printf("the folder picker did not take '%s'\n", Narrow(name).c_str());
        return false;
    }
    return true;
}

// As a user would: each step waits until the dialog has handled it, so a
// click on OK has saved before the next step or the test reads on.
int Dialog(int argc, wchar_t** argv) {
    HWND dialog = nullptr;
    for (int i = 0; i < 600; ++i) {
        dialog = FindWindowW(nullptr, L"Tidepool settings");
        if (dialog != nullptr && IsWindowVisible(dialog)) break;
        dialog = nullptr;
        Sleep(100);
    }
    if (dialog == nullptr) {
        std::printf("no settings dialog within a minute\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (std::wcsncmp(argv[i], L"ticks=", 6) == 0) {
            const int id = static_cast<int>(std::wcstol(argv[i] + 6, nullptr, 10));
            std::printf(
                "ticks %d %d\n", id,
                static_cast<int>(SendMessageW(GetDlgItem(dialog, id), TBM_GETNUMTICS, 0, 0)));
            continue;
        }
        if (wchar_t* at = std::wcschr(argv[i], L'@')) {
            // A slider dragged to a position, as the dialog hears it.
            HWND bar = GetDlgItem(dialog, static_cast<int>(std::wcstol(argv[i], nullptr, 10)));
            const long position = std::wcstol(at + 1, nullptr, 10);
            SendMessageW(bar, TBM_SETPOS, TRUE, position);
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                                reinterpret_cast<LPARAM>(bar), SMTO_NORMAL, 20'000, &answer);
            continue;
        }
        if (std::wcsncmp(argv[i], L"box=", 4) == 0) {
            if (!AnswerBox(static_cast<int>(std::wcstol(argv[i] + 4, nullptr, 10)))) return 1;
            continue;
        }
        if (std::wcsncmp(argv[i], L"picker=", 7) == 0) {
            if (!AnswerPicker(argv[i] + 7)) return 1;
            continue;
        }
        wchar_t* text = std::wcschr(argv[i], L'=');
        const int id = static_cast<int>(std::wcstol(argv[i], nullptr, 10));
        HWND control = GetDlgItem(dialog, id);
        if (control == nullptr) {
            std::printf("the dialog has no control %d\n", id);
            return 1;
        }
        if (text == nullptr && argv[i][std::wcslen(argv[i]) - 1] == L'!') {
            PostMessageW(control, BM_CLICK, 0, 0);
            continue;
        }
        DWORD_PTR answer = 0;
        const bool answered =
            text != nullptr
                ? SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text + 1),
                                      SMTO_NORMAL, 20'000, &answer) != 0
                : SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_NORMAL, 20'000, &answer) != 0;
        if (!answered) {
            std::printf("the dialog did not answer step %ls within 20 s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}

void Pump(DWORD milliseconds) {
    const ULONGLONG until = GetTickCount64() + milliseconds;
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

int Preview(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"TidepoolTestParent";
    RegisterClassW(&wc);
    // Where the test's screen capture looks: 320 x 240 at the top left, or
    // at 40,30. The top-level window clips its children, as dialogs may.
    const bool child = std::wstring(argv[1]) == L"preview-child";
    HWND top = child ? CreateWindowExW(0, wc.lpszClassName, L"dialog",
                                       WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 300,
                                       nullptr, nullptr, wc.hInstance, nullptr)
                     : nullptr;
    if (child && top == nullptr) return 1;
    HWND parent = child ? CreateWindowExW(0, wc.lpszClassName, L"monitor", WS_CHILD | WS_VISIBLE,
                                          40, 30, 320, 240, top, nullptr, wc.hInstance, nullptr)
                        : CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | WS_VISIBLE, 0,
                                          0, 320, 240, nullptr, nullptr, wc.hInstance, nullptr);
    if (parent == nullptr) return 1;
    std::wstring line = L"\"" + std::wstring(argv[2]) + L"\" /p " +
                        std::to_wstring(reinterpret_cast<uintptr_t>(parent));
    for (int i = 4; i < argc; ++i) line += L" " + std::wstring(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("could not start the screensaver\n");
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    for (int i = 0; i < 1200 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        Pump(50);
    const ULONGLONG destroyed = GetTickCount64();
    DestroyWindow(child ? top : parent);
    DWORD waited = WAIT_TIMEOUT;
    while (waited != WAIT_OBJECT_0 && GetTickCount64() - destroyed < 2000) {
        waited = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    if (waited != WAIT_OBJECT_0) {
        std::printf("still running 2 s after its parent went\n");
        TerminateProcess(process.hProcess, 3);
        return 1;
    }
    std::printf("ended %llu ms after its parent\n",
                static_cast<unsigned long long>(GetTickCount64() - destroyed));
    return 0;
}

// The library walk over FOLDER as the screensaver makes it, one picture a
// line (below the folder); then whether the reader would skip cloud-only
// placeholders, which Wine cannot make: status 1 if not.
int Walk(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const std::string folder = Narrow(argv[2]);
    tp::LibraryWalk walk(folder.c_str());
    walk.Wait();
    for (uint32_t i = 0; i < walk.size(); ++i) {
        const std::string path = walk.path(i);
        std::printf("%s\n", path.substr(std::min(path.size(), folder.size() + 1)).c_str());
    }
    int status = 0;
    for (const uint32_t attributes : {0x00001000u, 0x00040000u, 0x00400000u}) {
        if (tp::SkipFileAttributes(attributes | FILE_ATTRIBUTE_ARCHIVE) == nullptr) {
            std::printf("a placeholder with attributes %#x would be read\n", attributes);
            status = 1;
        }
    }
    if (tp::SkipFileAttributes(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY) != nullptr)
        status = 1;
    return status;
}

int Decode(int argc, wchar_t** argv) {
    static const char* const kReasons[] = {"none",      "unreadable",  "not-file",  "empty",
                                           "too-large", "not-picture", "no-loader", "too-big",
                                           "damaged",   "ends-early",  "cancelled"};
    tp::DecodeLimits limits;
    limits.libraryFormats = true;
    for (int i = 2; i < argc; ++i) {
        const std::string path = Narrow(argv[i]);
        tp::DecodeReport report;
        tp::Texture* texture = tp::DecodeImageFile(path.c_str(), 256, 256, limits,
                                                   tp::DecodeControl{nullptr, nullptr, &report});
        if (texture != nullptr) texture->Release();
        const auto reason = static_cast<size_t>(report.failure);
        std::printf("%s %s %ux%u %s\n", path.substr(path.find_last_of("\\/") + 1).c_str(),
                    reason < std::size(kReasons) ? kReasons[reason] : "?", report.shownWidth,
                    report.shownHeight, report.turned ? "turned" : "upright");
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"save") return Save(argc, argv);
    if (argc == 2 && std::wstring(argv[1]) == L"load") return Load();
    if (argc >= 2 && std::wstring(argv[1]) == L"dialog") return Dialog(argc, argv);
    if (argc >= 2 &&
        (std::wstring(argv[1]) == L"preview" || std::wstring(argv[1]) == L"preview-child"))
        return Preview(argc, argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"walk") return Walk(argc, argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"decode") return Decode(argc, argv);
    std::fprintf(stderr,
                 "usage: save FOLDER PICTURE_MS FADE_MS TRAILS SPEED | load | dialog STEP... | "
                 "preview[-child] SCR STOP-FILE [SWITCH...] | walk FOLDER | decode FILE...\n");
    return 2;
}
