// Exec output throughput on loopback: standard output of `cat` in a pod of the test API server,
// fed through the same exec session, as the terminal reads it; against the same bytes over a
// direct loopback TCP connection to an echo.
#include "Dorvane/streaming/ExecSession.h"
#include "bench/LoopbackEcho.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <memory>
#include <stdexcept>

namespace {

namespace asio = boost::asio;
using dorvane::streaming::ExecEvent;
using dorvane::streaming::ExecSession;
using dorvane::streaming::KubeWebSocket;

std::shared_ptr<ExecSession> openCat(const kubetest::TestApiServer& server)
{
    KubeWebSocket::QueryItems query{
        {"command", "cat"}, {"container", "app"}, {"stdin", "true"}, {"stdout", "true"}, {"stderr", "false"}};
    auto raw = clienttest::run(KubeWebSocket::connect(clienttest::tokenConfig(server),
                                                      "/api/v1/namespaces/default/pods/web/exec", query,
                                                      {ExecSession::v5Protocol, ExecSession::v4Protocol}));
    return std::make_shared<ExecSession>(std::make_shared<KubeWebSocket>(std::move(raw)));
}

// Reads standard output until `total` bytes have come.
asio::awaitable<std::size_t> readOutput(std::shared_ptr<ExecSession> session, std::size_t total)
{
    std::size_t received = 0;
    while (received < total) {
        auto event = co_await session->events()->next();
        if (!event || event->kind == ExecEvent::Kind::exit)
            break;
        received += event->bytes.size();
    }
    co_return received;
}

void ExecCatOutput(benchmark::State& state)
{
    kubetest::TestApiServer server;
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
        "spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})")
                    .as_object());
    auto session = openCat(server);
    const std::string chunk(benchsupport::chunkBytes, 'x');
    for (auto _ : state) {
        // Sending never waits: the whole round is queued, then read back as it comes.
        for (std::size_t sent = 0; sent < benchsupport::roundBytes; sent += chunk.size())
            session->write(chunk);
        if (clienttest::run(readOutput(session, benchsupport::roundBytes)) < benchsupport::roundBytes)
            throw std::runtime_error("the exec output ended early");
    }
    session->close();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(benchsupport::roundBytes));
}
BENCHMARK(ExecCatOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

void DirectLoopbackEcho(benchmark::State& state)
{
    benchsupport::LoopbackEchoServer echo;
    const int fd = benchsupport::connectLoopback(echo.port());
    for (auto _ : state)
        benchsupport::echoRound(fd, benchsupport::roundBytes);
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(benchsupport::roundBytes));
}
BENCHMARK(DirectLoopbackEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
