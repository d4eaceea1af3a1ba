/*
 * Copies the picture resources of the running module into a folder named after the version, and
 * returns that module folder, not the textures folder inside it. UnpackBundledPictures makes the
 * folders, then the resource enumeration calls OnPicture for each name, which derives the file
 * name and leaves the writing to WritePicture. A picture that fails is skipped and the rest still
 * go out.
 */
#include "screensaver/pictures.h"

#include <shlobj.h>
#include <windows.h>

#include <cwctype>

#include "screensaver/windows_text.h"

namespace tp::saver {
namespace {

// Carried through the enumeration's LONG_PTR parameter; written also counts files that were
// already in place.
struct Unpack {
    std::wstring folder;  // ends in a backslash
    int written = 0;
};

// Writes one resource unless a file of its size is there; through a
// temporary name, so that a run starting beside this one never reads half.
bool WritePicture(const std::wstring& path, const void* data, DWORD size) {
    WIN32_FILE_ATTRIBUTE_DATA have{};
    // Only the size is compared, not the content; a missing file or another size leads to a fresh
    // write.
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &have) &&
        have.nFileSizeHigh == 0 && have.nFileSizeLow == size) {
        return true;
    }
    // The process id keeps two runs from sharing one temporary file.
    const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".part";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    const bool ok = WriteFile(file, data, size, &wrote, nullptr) && wrote == size;
    CloseHandle(file);
    // The rename comes after the handle is closed, since the file was opened without sharing. If
    // the write or the rename fails, the temporary file is removed.
    if (ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(temporary.c_str());
    return false;
}

BOOL CALLBACK OnPicture(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    auto* unpack = reinterpret_cast<Unpack*>(param);
    // A resource known by number has no string to make a file name from; name would not be a
    // readable pointer.
    if (IS_INTRESOURCE(name)) return TRUE;
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    if (data == nullptr || size == 0) return TRUE;
    // Named after the file, in upper case, the dot before the extension an
    // underscore.
    std::wstring file = name;
    for (wchar_t& c : file) c = static_cast<wchar_t>(std::towlower(c));
    // Only the last underscore becomes the dot, so SEA_ROCK_PNG gives sea_rock.png. A name without
    // one is skipped.
    const size_t dot = file.rfind(L'_');
    if (dot == std::wstring::npos) return TRUE;
    file[dot] = L'.';
    if (WritePicture(unpack->folder + file, data, size)) ++unpack->written;
    return TRUE;
}

}  // namespace

std::string UnpackBundledPictures() {
    PWSTR local = nullptr;
    std::wstring base;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local)))
        base = local;
    // The buffer has to be freed whether or not the call succeeded; null is allowed.
    CoTaskMemFree(local);
    if (base.empty()) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        // A result above MAX_PATH is the room needed, not a length written, so temp must not be
        // read then.
        if (n == 0 || n > MAX_PATH) return {};
        base.assign(temp, n);
    }
    if (base.back() != L'\\') base += L'\\';
    const std::wstring module = base + L"Tidepool\\pictures-" TIDEPOOL_VERSION_W;
    // CreateDirectoryW makes one level at a time, so parents come first. Its result is ignored
    // because the folder usually exists; a real failure shows up when no picture can be written.
    for (const std::wstring& folder :
         {base + L"Tidepool", module, module + L"\\resources", module + L"\\resources\\textures"}) {
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    Unpack unpack{module + L"\\resources\\textures\\"};
    EnumResourceNamesW(nullptr, MAKEINTRESOURCEW(10) /* RT_RCDATA */, OnPicture,
                       reinterpret_cast<LONG_PTR>(&unpack));
    return unpack.written > 0 ? Narrow(module) : std::string();
}

}  // namespace tp::saver
