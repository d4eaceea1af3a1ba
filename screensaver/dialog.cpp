#include "screensaver/dialog.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <cstdio>
#include <new>
#include <string>

#include "screensaver/resource.h"
#include "screensaver/settings_registry.h"
#include "screensaver/windows_text.h"
#include "tidepool/embed.h"

namespace tp::saver {
namespace {

// One slider: its positions, and how a position maps to the stored value.
// A stored value between positions (the registry takes finer ones) stays
// as it is unless its slider is moved.
struct Slider {
    int control, label;
    int low, high;     // positions
    uint32_t perStep;  // stored units per position
    uint32_t SaverSettings::*field;
    const char* format;  // of the shown value, from the stored one
    double shownPerUnit;
    bool logarithmic;  // Speed: SpeedPercentAt instead of perStep
    int ticEvery;      // positions between ticks; 0: none
};

uint32_t ValueAt(const Slider& s, int position) {
    return s.logarithmic ? SpeedPercentAt(position) : static_cast<uint32_t>(position) * s.perStep;
}

int PositionOf(const Slider& s, uint32_t value) {
    return s.logarithmic ? SpeedPosition(value)
                         : static_cast<int>((value + s.perStep / 2) / s.perStep);
}

constexpr Slider kSliders[] = {
    {IDC_PICTURE, IDC_PICTURE_VALUE, 1, 300, 1000, &SaverSettings::pictureTimeMs, "%.0f s", 0.001,
     false, 0},
    {IDC_FADE, IDC_FADE_VALUE, 1, 300, 100, &SaverSettings::fadeTimeMs, "%.1f s", 0.001, false, 0},
    {IDC_TRAILS, IDC_TRAILS_VALUE, 0, 10, 1, &SaverSettings::trails, "%.0f", 1.0, false, 1},
    // 0.1x to 10x, 1.0x in the middle; the ticks at 0.1x, 1.0x and 10x.
    {IDC_SPEED, IDC_SPEED_VALUE, 0, 2 * kSpeedMiddle, 1, &SaverSettings::speedPercent,
     "%.2f\xC3\x97", 0.01, true, kSpeedMiddle},
};

struct DialogState {
    SaverSettings settings;
};

void ShowValue(HWND dialog, const Slider& s, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), s.format, value * s.shownPerUnit);
    SetDlgItemTextW(dialog, s.label, Wide(text).c_str());
}

// The Detail menu's entries, in the order of SaverDetail.
constexpr const wchar_t* kDetailEntries[] = {L"Auto: as fine as the processor allows",
                                             L"Full: the screen's own pixels",
                                             L"Classic: 256 x 256, stretched"};

void Fill(HWND dialog, const SaverSettings& settings) {
    SetDlgItemTextW(dialog, IDC_FOLDER, Wide(settings.folder).c_str());
    HWND detail = GetDlgItem(dialog, IDC_DETAIL);
    SendMessageW(detail, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* entry : kDetailEntries)
        SendMessageW(detail, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendMessageW(detail, CB_SETCURSEL, static_cast<WPARAM>(settings.detail), 0);
    CheckDlgButton(dialog, IDC_PROPORTIONS,
                   settings.keepProportions != 0 ? BST_CHECKED : BST_UNCHECKED);
    for (const Slider& s : kSliders) {
        HWND bar = GetDlgItem(dialog, s.control);
        SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(s.low, s.high));
        if (s.ticEvery > 0) SendMessageW(bar, TBM_SETTICFREQ, static_cast<WPARAM>(s.ticEvery), 0);
        const uint32_t value = settings.*s.field;
        SendMessageW(bar, TBM_SETPOS, TRUE, static_cast<LPARAM>(PositionOf(s, value)));
        ShowValue(dialog, s, value);
    }
}

std::string FolderText(HWND dialog) {
    const int n = GetWindowTextLengthW(GetDlgItem(dialog, IDC_FOLDER));
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetDlgItemTextW(dialog, IDC_FOLDER, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return Narrow(text);
}

// Whether folder (UTF-8) names a folder that is there, at any length: one of
// MAX_PATH characters or more needs the long-path prefix, which takes only
// backslashes.
bool FolderExists(const std::string& folder) {
    std::wstring wide = Wide(folder);
    if (wide.size() >= MAX_PATH && wide.size() > 2 && wide[1] == L':') {
        for (wchar_t& c : wide)
            if (c == L'/') c = L'\\';
        wide = L"\\\\?\\" + wide;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why the folder would show only the bundled pictures, or "" when a walk of
// at most 2 s found a picture in it. A walk stuck in a listing after that is
// left to finish on its own: the dialog never waits for it.
std::string FolderProblem(const std::string& folder) {
    if (folder.empty()) return "Windows names no Pictures folder.";
    if (!FolderExists(folder)) return "There is no folder " + folder + ".";
    auto* walk = new (std::nothrow) LibraryWalk(folder.c_str());
    if (walk == nullptr) return {};
    const ULONGLONG until = GetTickCount64() + 2000;
    while (!walk->done() && walk->found() == 0 && GetTickCount64() < until) Sleep(20);
    const bool found = walk->found() > 0, done = walk->done();
    walk->Stop();
    if (walk->done()) delete walk;
    if (found) return {};
    return done ? "There is no picture in " + folder + " or its subfolders."
                : "No picture was found in " + folder + " within 2 seconds.";
}

// The check on a thread of its own, for at most about 2.5 s: a folder on a
// server that does not answer (a UNC path) or a slow top-level listing
// must not hang the dialog. A check still running is left to finish on the
// state it shares with nobody but this record.
struct FolderCheck {
    std::string folder, problem;
    HANDLE done = nullptr;
    volatile LONG holders = 2;  // the dialog and the thread
};

void LetGo(FolderCheck* check) {
    if (InterlockedDecrement(&check->holders) != 0) return;
    CloseHandle(check->done);
    delete check;
}

DWORD WINAPI RunFolderCheck(void* argument) {
    auto* check = static_cast<FolderCheck*>(argument);
    check->problem = FolderProblem(check->folder);
    SetEvent(check->done);
    LetGo(check);
    return 0;
}

std::string CheckFolderInTime(const std::string& folder) {
    auto* check = new (std::nothrow) FolderCheck{folder, {}, nullptr};
    if (check == nullptr) return {};
    check->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = check->done != nullptr
                        ? CreateThread(nullptr, 0, RunFolderCheck, check, 0, nullptr)
                        : nullptr;
    if (thread == nullptr) {
        if (check->done != nullptr) CloseHandle(check->done);
        delete check;
        return {};
    }
    CloseHandle(thread);
    const bool answered = WaitForSingleObject(check->done, 2500) == WAIT_OBJECT_0;
    std::string problem =
        answered ? check->problem : "The folder " + folder + " did not answer within 2 seconds.";
    LetGo(check);
    return problem;
}

// On OK: true when the folder shows pictures, or the user saves it anyway.
bool ConfirmFolder(HWND dialog, const std::string& typed) {
    const std::string problem = CheckFolderInTime(typed.empty() ? PicturesFolder() : typed);
    if (problem.empty()) return true;
    const std::string text =
        problem + "\n\nTidepool shows its own pictures instead. Save this folder anyway?";
    return MessageBoxW(dialog, Wide(text).c_str(), L"Tidepool",
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void Browse(HWND dialog) {
    IFileOpenDialog* picker = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&picker)))) {
        return;
    }
    DWORD options = 0;
    picker->GetOptions(&options);
    picker->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    picker->SetTitle(L"Picture folder");
    // It opens at the folder typed (or Pictures), where it is there.
    const std::string typed = FolderText(dialog);
    IShellItem* current = nullptr;
    if (SUCCEEDED(
            SHCreateItemFromParsingName(Wide(typed.empty() ? PicturesFolder() : typed).c_str(),
                                        nullptr, IID_PPV_ARGS(&current)))) {
        picker->SetFolder(current);
        current->Release();
    }
    IShellItem* item = nullptr;
    if (SUCCEEDED(picker->Show(dialog)) && SUCCEEDED(picker->GetResult(&item))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            SetDlgItemTextW(dialog, IDC_FOLDER, path);
            CoTaskMemFree(path);
        }
        item->Release();
    }
    picker->Release();
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            Fill(dialog, reinterpret_cast<DialogState*>(lparam)->settings);
            return TRUE;
        case WM_HSCROLL:
            for (const Slider& s : kSliders) {
                if (reinterpret_cast<HWND>(lparam) != GetDlgItem(dialog, s.control)) continue;
                const auto position = static_cast<int>(
                    SendMessageW(reinterpret_cast<HWND>(lparam), TBM_GETPOS, 0, 0));
                state->settings.*s.field = ValueAt(s, position);
                ShowValue(dialog, s, state->settings.*s.field);
            }
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDC_BROWSE:
                    Browse(dialog);
                    return TRUE;
                case IDC_DEFAULTS: {
                    SaverSettings defaults;
                    defaults.statsFile = state->settings.statsFile;
                    state->settings = defaults;
                    Fill(dialog, state->settings);
                    return TRUE;
                }
                case IDOK: {
                    state->settings.folder = FolderText(dialog);
                    if (!ConfirmFolder(dialog, state->settings.folder)) return TRUE;
                    const LRESULT detail =
                        SendMessageW(GetDlgItem(dialog, IDC_DETAIL), CB_GETCURSEL, 0, 0);
                    if (detail >= 0 && detail <= static_cast<LRESULT>(SaverDetail::Classic))
                        state->settings.detail = static_cast<SaverDetail>(detail);
                    state->settings.keepProportions =
                        IsDlgButtonChecked(dialog, IDC_PROPORTIONS) == BST_CHECKED ? 1 : 0;
                    if (!SaveSettings(state->settings)) {
                        MessageBoxW(dialog, L"The settings could not be saved.", L"Tidepool",
                                    MB_OK | MB_ICONWARNING);
                    }
                    EndDialog(dialog, IDOK);
                    return TRUE;
                }
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

}  // namespace

void RunSettingsDialog(HWND owner) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    DialogState state{LoadSettings()};
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS),
                    owner != nullptr && IsWindow(owner) ? owner : nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(&state));
}

}  // namespace tp::saver
