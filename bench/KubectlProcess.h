// Runs the real kubectl against a kubeconfig of the test API server, its output thrown away, and
// times it: the reference figure beside a streaming benchmark of our own, in the same run.
#pragma once

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchsupport {

inline constexpr const char* kubectlPath = "/usr/bin/kubectl";

inline bool kubectlInstalled() { return ::access(kubectlPath, X_OK) == 0; }

/// Seconds `kubectl <arguments>` took to exit, with KUBECONFIG and HOME pointing at the
/// kubeconfig's folder, standard input from `input` and standard output to /dev/null. Throws with
/// kubectl's error output when it fails.
inline double timeKubectl(const std::filesystem::path& kubeconfig, const std::vector<std::string>& arguments,
                          const std::filesystem::path& input = "/dev/null")
{
    std::vector<std::string> argv{kubectlPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment{"KUBECONFIG=" + kubeconfig.string(),
                                         "HOME=" + kubeconfig.parent_path().string()};
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text(*variable);
        if (!text.starts_with("KUBECONFIG=") && !text.starts_with("HOME="))
            environment.emplace_back(text);
    }
    std::vector<char*> args, envp;
    for (auto& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const auto errors = kubeconfig.parent_path() / "kubectl.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kubectlPath, &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start kubectl");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream text(errors);
        throw std::runtime_error("kubectl failed: " + std::string(std::istreambuf_iterator<char>(text), {}));
    }
    return elapsed;
}

} // namespace benchsupport
