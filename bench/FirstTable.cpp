// The first table of every pod: a resource watcher lists 10,000, 50,000 and 150,000 pods from the test
// API server in pages of 500 until it watches. The server runs in a child process, so that the CPU
// time counted (this process's, every thread) is the client's alone: transport, decoding, the rows
// and their first publication. Reported per row; it should stay flat as the rows grow.
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/MainExecutor.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dorvane;
using Clock = std::chrono::steady_clock;

namespace {

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void writeField(int fd, const std::string& text)
{
    const std::uint64_t size = text.size();
    if (::write(fd, &size, sizeof size) != sizeof size || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
        std::_Exit(3);
}

std::string readField(int fd)
{
    std::uint64_t size = 0;
    if (::read(fd, &size, sizeof size) != sizeof size)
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

// A test API server of `pods` pods in a child process, until destroyed.
class ServerProcess {
public:
    explicit ServerProcess(int pods)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // Named apart, so that a profile of the benchmark tells the server's threads from ours.
            ::prctl(PR_SET_NAME, "test-apiserver");
            kubetest::TestApiServer server({0, 2, "pods:" + std::to_string(pods)});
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

    std::string url, caPem, token;

private:
    pid_t pid_ = -1;
};

bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done, Clock::duration bound)
{
    const auto limit = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        io.restart();
        io.run_for(std::chrono::milliseconds(2));
    }
    return true;
}

void BM_FirstTableOfPods(benchmark::State& state)
{
    const int pods = int(state.range(0));
    ServerProcess server(pods);
    double cpu = 0;
    for (auto _ : state) {
        boost::asio::io_context io;
        async::ScopedMainExecutor main(io.get_executor());
        kube::ClientConfiguration config;
        config.server = server.url;
        config.certificateAuthorityPem = server.caPem;
        config.authentication = kube::auth::Bearer{server.token};
        client::DynamicClient dynamicClient(config, client::TransportLimits::standard());
        auto watcher = watch::ResourceWatcher::create();
        const double before = processSeconds();
        watcher->start(watch::DynamicWatchClient::make(dynamicClient),
                       {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {"po"}, {"all"}}, std::nullopt,
                       std::nullopt, std::nullopt);
        const bool listed = runUntil(
            io, [&] { return watcher->rows().size() == std::size_t(pods); }, std::chrono::minutes(5));
        cpu += processSeconds() - before;
        if (!listed)
            state.SkipWithError("the watcher did not list every pod");
        watcher->stop();
        runUntil(io, [&] { return !watcher->isRunning(); }, std::chrono::seconds(10));
        dynamicClient.shutdown();
        runUntil(io, [] { return false; }, std::chrono::milliseconds(50));
    }
    state.counters["client_cpu_us_per_row"] = cpu / double(state.iterations()) / pods * 1e6;
}
BENCHMARK(BM_FirstTableOfPods)->Arg(10000)->Arg(50000)->Arg(150000)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
