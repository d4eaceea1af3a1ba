// UTF-8 inside, UTF-16 at the Windows API.
#pragma once

#include <string>

namespace tp::saver {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace tp::saver
