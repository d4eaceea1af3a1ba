/*
 * Converts names between UTF-8 and the API's UTF-16, and tells from attributes which files to
 * leave alone. Both conversions measure first and then fill, and both refuse malformed text by
 * returning an empty string, which callers must treat as failure.
 */
#include "platform/win64_paths.h"

#include <windows.h>

#include <vector>

namespace tp {

std::wstring WidePath(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return {};
    // Length -1 makes the count include the terminator, and bad input gives 0. "é.jpg" measures 6
    // and is cut to 5 below.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    // MAX_PATH counts the terminator, so 259 characters still pass unchanged.
    if (wide.size() < MAX_PATH || wide.rfind(L"\\\\?\\", 0) == 0) return wide;

    // The prefix turns off the API's own clean-up, so do it here: absolute,
    // backslashes only.
    const DWORD full = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (full == 0) return {};
    std::wstring absolute(full, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), full, absolute.data(), nullptr);
    // The measuring call counts the terminator and the filling call does not, so got >= full means
    // the path grew in between.
    if (got == 0 || got >= full) return {};
    absolute.resize(got);
    for (wchar_t& c : absolute)
        if (c == L'/') c = L'\\';
    // A share such as \\server\pics\a.bmp becomes \\?\UNC\server\pics\a.bmp, its own two
    // backslashes dropped.
    if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

std::string NarrowName(const wchar_t* wide) {
    if (wide == nullptr || *wide == L'\0') return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8.data(), length, nullptr,
                        nullptr);
    utf8.resize(static_cast<size_t>(length - 1));
    return utf8;
}

const char* SkipFileAttributes(uint32_t attributes) {
    // The first match wins: a hidden cloud file is reported as hidden.
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) return "hidden";
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) return "a system file";
    if ((attributes & kCloudOnlyAttributes) != 0) {
        return "in the cloud only (opening it would download it)";
    }
    return nullptr;
}

}  // namespace tp
