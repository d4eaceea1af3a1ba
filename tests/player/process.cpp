/*
 * Runs a program as a child process under a deadline and gives tests a scratch folder and its
 * files' contents. A Child carries the pid from Spawn to the waiting calls, which poll, reap and
 * then set it to -1, so a second wait returns -1 at once. WaitFor turns the raw status into a
 * shell-style code.
 */
#include "tests/player/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tp::test {

Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outputPath) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : env) {
            // The '=' stays in the compared prefix, so "PATH=/x" replaces "PATH=/bin" but not
            // "PATHEXT=1".
            const std::string name = extra.substr(0, extra.find('=') + 1);
            if (entry.compare(0, name.size(), name) == 0) replaced = true;
        }
        if (!replaced) environment.push_back(entry);
    }
    for (const std::string& extra : env) {
        if (extra.back() != '=') environment.push_back(extra);
    }
    // These pointers borrow the strings' buffers, so environment must be complete before they are
    // taken.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Duplicating the opened descriptor shares one file offset, so neither stream overwrites
        // the other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    Child child;
    if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

int WaitForStatus(Child* child, int timeoutMs) {
    if (child->pid <= 0) return -1;
    // Counts nominal sleeps, not clock time: a timeout of 25 polls at 0, 10, 20 and 30, then
    // kills; 0 polls once.
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(child->pid, &status, WNOHANG);
        if (done == child->pid) {
            child->pid = -1;
            return status;
        }
        if (waited >= timeoutMs) {
            kill(child->pid, SIGKILL);
            // SIGKILL cannot be ignored, so this blocking wait reaps the child and leaves no
            // zombie.
            waitpid(child->pid, &status, 0);
            child->pid = -1;
            return -1;
        }
        const timespec tick{0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
}

int WaitFor(Child* child, int timeoutMs) {
    const int status = WaitForStatus(child, timeoutMs);
    if (status == -1) return -1;
    // Death by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Run(const std::vector<std::string>& argv, int timeoutMs, const std::vector<std::string>& env,
        const std::string& outputPath) {
    Child child = Spawn(argv, env, outputPath);
    return WaitFor(&child, timeoutMs);
}

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tidepool-test-XXXXXX";
    // mkdtemp fills in the X's in place; on failure path stays empty and the destructor removes
    // nothing.
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields an empty string, just as an empty one does.
    out << in.rdbuf();
    return out.str();
}

}  // namespace tp::test
