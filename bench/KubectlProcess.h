// Runs the real kubectl against a kubeconfig of the test API server: timed to its end with its
// output thrown away, or kept running in the background (a port forward): the reference figure
// beside a streaming benchmark of our own, in the same run.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

// kubectl's argument vector and environment: KUBECONFIG and HOME point at the kubeconfig's folder,
// the rest of this process's environment passes on.
struct KubectlInvocation {
    KubectlInvocation(const std::filesystem::path& kubeconfig, const std::vector<std::string>& arguments)
    {
        argv.emplace_back(kubectlPath);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        environment = {"KUBECONFIG=" + kubeconfig.string(), "HOME=" + kubeconfig.parent_path().string()};
        for (char** variable = environ; *variable; ++variable) {
            const std::string_view text(*variable);
            if (!text.starts_with("KUBECONFIG=") && !text.starts_with("HOME="))
                environment.emplace_back(text);
        }
        for (auto& argument : argv)
            args.push_back(argument.data());
        args.push_back(nullptr);
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
    }

    // Starts kubectl with `actions` for its descriptors; throws when it cannot.
    pid_t spawn(const posix_spawn_file_actions_t& actions)
    {
        pid_t pid = -1;
        if (posix_spawn(&pid, kubectlPath, &actions, nullptr, args.data(), envp.data()) != 0)
            throw std::runtime_error("cannot start kubectl");
        return pid;
    }

    std::vector<std::string> argv, environment;
    std::vector<char*> args, envp;
};

inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream text(path);
    return std::string(std::istreambuf_iterator<char>(text), {});
}

/// Seconds `kubectl <arguments>` took to exit, with standard input from `input` and standard output
/// to /dev/null. Throws with kubectl's error output when it fails.
inline double timeKubectl(const std::filesystem::path& kubeconfig, const std::vector<std::string>& arguments,
                          const std::filesystem::path& input = "/dev/null")
{
    KubectlInvocation invocation(kubeconfig, arguments);
    const auto errors = kubeconfig.parent_path() / "kubectl.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    try {
        pid = invocation.spawn(actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("kubectl failed: " + fileText(errors));
    return elapsed;
}

/// A kubectl that runs until this goes (port-forward, say), its standard output read line by line,
/// or thrown away (a watch followed for its CPU time).
class BackgroundKubectl {
public:
    enum class Output { read, discarded };

    BackgroundKubectl(const std::filesystem::path& kubeconfig, const std::vector<std::string>& arguments,
                      Output output = Output::read)
        : errors_(kubeconfig.parent_path() / "kubectl-background.err")
    {
        KubectlInvocation invocation(kubeconfig, arguments);
        int pipe[2];
        if (::pipe(pipe) != 0)
            throw std::runtime_error("cannot make a pipe for kubectl");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (output == Output::discarded)
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        try {
            pid_ = invocation.spawn(actions);
        } catch (...) {
            posix_spawn_file_actions_destroy(&actions);
            ::close(pipe[0]);
            ::close(pipe[1]);
            throw;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        output_ = pipe[0];
    }
    ~BackgroundKubectl()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(output_);
    }
    BackgroundKubectl(const BackgroundKubectl&) = delete;
    BackgroundKubectl& operator=(const BackgroundKubectl&) = delete;

    // The next line kubectl printed; throws with its error output once it has ended.
    std::string readLine()
    {
        std::string line;
        char c = 0;
        for (;;) {
            const auto n = ::read(output_, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("kubectl ended: " + fileText(errors_));
            if (c == '\n')
                return line;
            line.push_back(c);
        }
    }

    // The CPU time (user and system) kubectl has used so far.
    double cpuSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        const std::string text(std::istreambuf_iterator<char>(stat), {});
        // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i)
            if (i >= 12)
                ticks += std::stod(field);
        return ticks / double(::sysconf(_SC_CLK_TCK));
    }

private:
    std::filesystem::path errors_;
    pid_t pid_ = -1;
    int output_ = -1;
};

} // namespace benchsupport
