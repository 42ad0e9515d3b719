// Runs a helper program with an argument list (never through a shell), collecting its standard
// output and error with size bounds, under a deadline after which its whole process group is killed.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dorvane::kube {

struct PluginRun {
    std::filesystem::path program;  // an absolute or relative path; not looked up on PATH here
    std::vector<std::string> args;  // without the program itself
    // Added to this process's environment; a name already there takes the new value.
    std::vector<std::pair<std::string, std::string>> environment;
    std::chrono::steady_clock::duration deadline = std::chrono::seconds(60);
    std::size_t maxOutputBytes = 1 << 20; // more standard output ends the run
    std::size_t maxErrorBytes = 4096;     // standard error beyond this is read and dropped
};

struct PluginOutcome {
    enum class End { exited, signalled, timedOut, outputTooLarge };
    End end = End::exited;
    int status = 0; // exit code, or the signal
    std::string output;
    std::string error;
};

// Must run on an executor of an io_context (the pipes are asio descriptors). Standard input is
// /dev/null. Throws std::system_error when the program cannot be started. A cancelled caller
// gets operation_aborted; the program is killed and reaped either way.
boost::asio::awaitable<PluginOutcome> runPlugin(PluginRun run);

} // namespace dorvane::kube
