// Runs the player binary from the tests, with a deadline.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tp::test {

struct Child {
    pid_t pid = -1;
};

// Starts argv (argv[0] a path) with extra "NAME=value" entries added to the
// environment (an entry "NAME=" removes NAME). Its stdout and stderr go to
// outputPath when that is not empty.
Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& outputPath = {});

// Waits at most timeoutMs; on timeout kills the child and returns -1.
// Otherwise the exit code, or 128 + signal.
int WaitFor(Child* child, int timeoutMs);

// The same, but the wait status as waitpid gives it; -1 on timeout.
int WaitForStatus(Child* child, int timeoutMs);

// Spawn and WaitFor in one.
int Run(const std::vector<std::string>& argv, int timeoutMs,
        const std::vector<std::string>& env = {}, const std::string& outputPath = {});

// A fresh empty folder under TMPDIR, removed with all it holds at the end.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
};

std::string ReadFile(const std::string& path);

}  // namespace tp::test
