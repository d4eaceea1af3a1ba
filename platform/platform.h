// The platform in force, and what the module's own code needs beside the
// public seam.
#pragma once

#include "tidepool/platform.h"

namespace tp {

// The platform in force. Starts as the real one of this build; tests and
// embedding sessions swap in their own.
extern Platform gPlatform;

// Path separator of the platform's file functions.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace tp
