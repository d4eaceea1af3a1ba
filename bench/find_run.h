// The trees the library's walk and its check are measured on, and
// `find DIR -type f`, the yardstick they are measured against.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace tp::bench {

// A fresh folder under TMPDIR named tidepool-<what>-XXXXXX; the caller
// removes it (at exit).
inline std::string MakeTreeRoot(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr ? tmp : "/tmp") + "/tidepool-" + what + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// One run of find, its output dropped.
// False when find cannot be started; *cpuMs gets its user and system time.
inline bool RunFind(const std::string& root, double* cpuMs = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"find", root.c_str(), "-type", "f", nullptr};
    pid_t pid = 0;
    const bool started =
        posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (cpuMs != nullptr)
        *cpuMs = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
                 usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
    return true;
}

}  // namespace tp::bench
