/*
 * Loads and saves the settings as values of one per-user registry key. Reading is forgiving: each
 * value is fetched on its own, and one that is missing, of the wrong type or out of range falls
 * back without affecting the others. Numbers go through ReadNumber and the detail through
 * ReadDetail, so the rules for bad values stay in settings.cpp. Text is converted between UTF-8
 * and UTF-16 at each call.
 */
#include "screensaver/settings_registry.h"

#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "screensaver/windows_text.h"

namespace tp::saver {
namespace {

constexpr const wchar_t* kKey = L"Software\\Tidepool";

uint32_t ReadDword(HKEY key, const NumberSetting& setting) {
    DWORD type = 0, value = 0, size = sizeof(value);
    const LONG status = RegQueryValueExW(key, Wide(setting.name).c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
    // Only a successful read of a four-byte DWORD makes the value count; ReadNumber gives the
    // default for the other kinds.
    RegistryKind kind = RegistryKind::Missing;
    if (status == ERROR_SUCCESS)
        kind = type == REG_DWORD && size == 4 ? RegistryKind::Dword : RegistryKind::OtherType;
    // A value longer than four bytes, such as a string, fails with this status, yet it exists, so
    // it is not Missing.
    if (status == ERROR_MORE_DATA) kind = RegistryKind::OtherType;
    return ReadNumber(setting, kind, value);
}

// A REG_SZ or REG_EXPAND_SZ (expanded); empty for anything else.
std::string ReadText(HKEY key, const char* name) {
    const std::wstring wideName = Wide(name);
    DWORD type = 0, size = 0;
    // The first call asks only for the type and the size in bytes, so that an unsuitable or
    // oversized value is turned down before a buffer is made.
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > 65536) {
        return {};
    }
    // The extra element keeps the terminator's index in bounds, even for an odd size: 7 bytes give
    // 4 elements, and the NUL goes to index 3. If the value has grown since the size was asked,
    // the second call fails and the text reads as empty.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
        return {};
    }
    text[size / sizeof(wchar_t)] = L'\0';  // stored without its NUL, perhaps
    // Built from the pointer, so the string stops at the first NUL and does not take in the stored
    // terminator.
    std::wstring value(text.data());
    if (type == REG_EXPAND_SZ) {
        // The count returned includes the NUL. Should the second call need more than n, the text
        // is kept unexpanded.
        const DWORD n = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
        std::vector<wchar_t> expanded(n + 1, L'\0');
        if (n > 0 && ExpandEnvironmentStringsW(value.c_str(), expanded.data(), n) <= n)
            value = expanded.data();
    }
    return Narrow(value);
}

bool WriteDword(HKEY key, const NumberSetting& setting, uint32_t value) {
    const DWORD v = value;
    return RegSetValueExW(key, Wide(setting.name).c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&v), sizeof(v)) == ERROR_SUCCESS;
}

bool WriteText(HKEY key, const char* name, const std::string& value) {
    const std::wstring wide = Wide(value);
    // The size is in bytes and includes the terminator: four UTF-16 units are stored as 10 bytes.
    return RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

SaverSettings LoadSettings() {
    SaverSettings settings;
    HKEY key = nullptr;
    // Without a key to read, the defaults of SaverSettings stand.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return settings;
    settings.folder = ReadText(key, kFolderValue);
    settings.pictureTimeMs = ReadDword(key, kPictureTime);
    settings.fadeTimeMs = ReadDword(key, kFadeTime);
    settings.trails = ReadDword(key, kTrails);
    settings.speedPercent = ReadDword(key, kSpeed);
    settings.keepProportions = ReadDword(key, kKeepProportions);
    settings.detail = ReadDetail(ReadText(key, kDetailValue));
    settings.statsFile = ReadText(key, kStatsFileValue);
    RegCloseKey(key);
    return settings;
}

bool SaveSettings(const SaverSettings& settings) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Each write comes before "&& ok", so a failed one does not stop those after it; the result is
    // true only if all succeed.
    bool ok = WriteText(key, kFolderValue, settings.folder);
    ok = WriteDword(key, kPictureTime, settings.pictureTimeMs) && ok;
    ok = WriteDword(key, kFadeTime, settings.fadeTimeMs) && ok;
    ok = WriteDword(key, kTrails, settings.trails) && ok;
    ok = WriteDword(key, kSpeed, settings.speedPercent) && ok;
    ok = WriteDword(key, kKeepProportions, settings.keepProportions) && ok;
    ok = WriteText(key, kDetailValue, DetailName(settings.detail)) && ok;
    // The stats file is for tests and is set by them; the dialog leaves it.
    RegCloseKey(key);
    return ok;
}

std::string PicturesFolder() {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path)))
        folder = Narrow(path);
    // The buffer is the caller's to free even when the call fails; freeing null does nothing.
    CoTaskMemFree(path);
    return folder;
}

}  // namespace tp::saver
