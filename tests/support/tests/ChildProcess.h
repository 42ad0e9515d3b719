// A program run by a test: its output and error on one pipe, and a pipe for its standard input.
// Started with posix_spawn, because a forked child of a process with running threads (the in-process
// test server) can hang for good in malloc or setenv on a lock another thread held at the fork.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kubetest::testing {

class ChildProcess {
public:
    // `arguments` starts with the program's path; `environment` adds to or replaces this process's.
    ChildProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) = delete;

    void write(const std::string& text);
    void closeInput();
    // Reads until `want` appears at or after `from` (or, with `want` empty, until the output ends);
    // false when the deadline passes first.
    bool readUntil(const std::string& want, std::chrono::seconds limit = std::chrono::seconds(90), std::size_t from = 0);
    // The exit code once the output has ended; -1 when the program did not finish in time or was killed.
    int finish(std::chrono::seconds limit = std::chrono::seconds(90));
    // Sends `signal` and waits for the program to go.
    void stop(int signal);
    const std::string& text() const { return text_; }

private:
    int reap();

    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    std::string text_;
};

}  // namespace kubetest::testing
