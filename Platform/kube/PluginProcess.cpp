#include "Platform/kube/PluginProcess.h"

#include "Platform/async/Deadline.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace dorvane::kube {

namespace asio = boost::asio;

namespace {

// Owns the child until it is reaped; if it is still running on the way out, its group is killed.
struct Child {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;

    ~Child() { killAndReap(); }

    void killAndReap()
    {
        if (pid <= 0 || reaped)
            return;
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
};

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe()
    {
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
    }
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    int release(int end) { return std::exchange(fds[end], -1); }
    void closeEnd(int end)
    {
        if (fds[end] >= 0)
            ::close(std::exchange(fds[end], -1));
    }
};

std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& additions)
{
    std::vector<std::string> entries;
    std::map<std::string, std::size_t> index;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        const auto equals = text.find('=');
        const std::string name = text.substr(0, equals);
        if (index.contains(name))
            continue;
        index[name] = entries.size();
        entries.push_back(std::move(text));
    }
    for (const auto& [name, value] : additions) {
        std::string text = name + "=" + value;
        if (auto found = index.find(name); found != index.end()) {
            entries[found->second] = std::move(text);
        } else {
            index[name] = entries.size();
            entries.push_back(std::move(text));
        }
    }
    return entries;
}

// Reads to the end. With `overflowed`, more than `limit` bytes close the pipe (the writer then gets
// SIGPIPE) and set the flag; without it, the excess is read and dropped.
asio::awaitable<void> collect(asio::posix::stream_descriptor& stream, std::string& into, std::size_t limit,
                              bool* overflowed)
{
    char buffer[8192];
    for (;;) {
        boost::system::error_code error;
        const std::size_t n =
            co_await stream.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
        if (n > 0) {
            const std::size_t room = limit - std::min(limit, into.size());
            if (n > room && overflowed) {
                *overflowed = true;
                stream.close();
                co_return;
            }
            into.append(buffer, std::min(n, room));
        }
        if (error == asio::error::eof)
            co_return;
        if (error)
            throw boost::system::system_error(error);
    }
}

// The child closed its output; it normally exits at once, so a short poll finds it.
asio::awaitable<void> reap(Child& child)
{
    asio::steady_timer timer(co_await asio::this_coro::executor);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t done = ::waitpid(child.pid, &child.status, WNOHANG);
        if (done == child.pid) {
            child.reaped = true;
            co_return;
        }
        if (done < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
        timer.expires_after(pause);
        co_await timer.async_wait(asio::use_awaitable);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace

asio::awaitable<PluginOutcome> runPlugin(PluginRun run)
{
    using namespace asio::experimental::awaitable_operators;
    auto executor = co_await asio::this_coro::executor;

    Pipe out;
    Pipe err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaultSignals, signal);
    // Its own process group, so that a deadline kills whatever it started as well; signals as new.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);

    const std::string program = run.program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& arg : run.args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto environment = mergedEnvironment(run.environment);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    Child child;
    const int spawned = ::posix_spawn(&child.pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        child.pid = -1;
        throw std::system_error(spawned, std::generic_category(), program);
    }
    out.closeEnd(1);
    err.closeEnd(1);

    asio::posix::stream_descriptor outStream(executor, out.release(0));
    asio::posix::stream_descriptor errStream(executor, err.release(0));

    PluginOutcome outcome;
    bool overflowed = false;
    auto body = [&]() -> asio::awaitable<void> {
        try {
            co_await (collect(outStream, outcome.output, run.maxOutputBytes, &overflowed) &&
                      collect(errStream, outcome.error, run.maxErrorBytes, nullptr));
        } catch (const asio::multiple_exceptions& both) {
            // Both readers end with the one cancellation of a run given up: the caller must see
            // that cancellation, not a failure of the plugin.
            std::rethrow_exception(both.first_exception());
        }
        if (overflowed)
            child.killAndReap();
        else
            co_await reap(child);
    };
    try {
        co_await async::withDeadline(body(), run.deadline);
    } catch (const async::DeadlineExceeded&) {
        outcome.end = PluginOutcome::End::timedOut;
        child.killAndReap();
        co_return outcome;
    }
    if (overflowed) {
        outcome.end = PluginOutcome::End::outputTooLarge;
        co_return outcome;
    }
    if (WIFSIGNALED(child.status)) {
        outcome.end = PluginOutcome::End::signalled;
        outcome.status = WTERMSIG(child.status);
    } else {
        outcome.status = WEXITSTATUS(child.status);
    }
    co_return outcome;
}

} // namespace dorvane::kube
