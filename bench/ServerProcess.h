// A test API server in a child process, for benchmarks that count their own process's CPU time: the
// server's work is then not the client's. The child's threads carry the name "test-apiserver", so
// that a profile of the benchmark tells them apart.
#pragma once

#include "tests/support/TestApiServer.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsupport {

class ServerProcess {
public:
    struct Options {
        std::string scenario;            // as the server's ServerOptions take it
        double eventsPerSecond = 0;      // the demo's event storm, when set
        std::filesystem::path kubeconfig = {}; // written by the server, when set
        double churnPerSecond = 0;       // pod changes a second, when set
        // Seeds the server in the child before it answers, when set. (Every member after the
        // first has a default, so brace lists may leave any of them out.)
        std::function<void(kubetest::TestApiServer&)> prepare = {};
    };

    // Forks before the benchmark starts threads of its own; returns once the server listens.
    explicit ServerProcess(const Options& options)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(fds[0]);
            ::prctl(PR_SET_NAME, "test-apiserver");
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            kubetest::TestApiServer server({0, 2, options.scenario});
            if (options.eventsPerSecond > 0)
                server.setEventRate(options.eventsPerSecond);
            if (options.churnPerSecond > 0)
                server.setChurn(options.churnPerSecond);
            if (!options.kubeconfig.empty())
                server.writeKubeconfig(options.kubeconfig);
            if (options.prepare)
                options.prepare(server);
            writeField(fds[1], server.url());
            writeField(fds[1], server.credentials().caPem);
            writeField(fds[1], server.credentials().token);
            ::close(fds[1]);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        url = readField(fds[0]);
        caPem = readField(fds[0]);
        token = readField(fds[0]);
        ::close(fds[0]);
    }
    ~ServerProcess()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::string url, caPem, token;

private:
    static void writeField(int fd, const std::string& text)
    {
        const std::uint64_t size = text.size();
        if (::write(fd, &size, sizeof size) != ssize_t(sizeof size) ||
            ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
            std::_Exit(3);
    }
    static std::string readField(int fd)
    {
        std::uint64_t size = 0;
        if (::read(fd, &size, sizeof size) != ssize_t(sizeof size))
            throw std::runtime_error("the test API server did not start");
        std::string text(size, '\0');
        std::size_t done = 0;
        while (done < size) {
            const auto n = ::read(fd, text.data() + done, size - done);
            if (n <= 0)
                throw std::runtime_error("the test API server did not start");
            done += std::size_t(n);
        }
        return text;
    }

    pid_t pid_ = -1;
};

} // namespace benchsupport
