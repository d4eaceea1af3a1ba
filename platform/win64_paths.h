// Paths at the Windows layer: UTF-8 inside the core, UTF-16 at the API.
#pragma once

#include <cstdint>
#include <string>

namespace tp {

// The wide form of a UTF-8 path for the file API. A path of MAX_PATH or more
// characters gets the long-path prefix (after making it absolute and its
// separators backslashes, which the prefix requires). Empty for invalid
// UTF-8 or an empty path.
std::wstring WidePath(const char* utf8);
// UTF-16 to UTF-8; empty when the text is not valid UTF-16 (a lone
// surrogate), which no UTF-8 path could name again.
std::string NarrowName(const wchar_t* wide);

// The attributes of a cloud file whose content is not on the disk: offline,
// recall on open, recall on data access (older SDK headers lack the last two).
inline constexpr uint32_t kCloudOnlyAttributes = 0x00001000u | 0x00040000u | 0x00400000u;

// Why a file with these attributes is never opened: hidden or system, or a
// cloud placeholder whose content is not on the disk (opening it would
// download it). Null for a file that may be read.
const char* SkipFileAttributes(uint32_t attributes);

}  // namespace tp
