// Port-forward tests: a main loop the test runs in slices, a local TCP client that never blocks it,
// and a log of a session's events.
#pragma once

#include "Dorvane/streaming/PortForwardSession.h"
#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pftest {

using namespace std::chrono_literals;

// The test's main thread: its io_context is the main executor while the loop exists.
struct MainLoop {
    template <typename Predicate>
    bool runUntil(Predicate done, std::chrono::steady_clock::duration bound = 30s)
    {
        return dorvane::testing::runUntil(io, std::move(done), bound);
    }

    void runFor(std::chrono::steady_clock::duration duration) { dorvane::testing::runFor(io, duration); }

    // Runs `task` to its end (at most 30 s) and returns its result or throws its error.
    template <typename T>
    T await(boost::asio::awaitable<T> task)
    {
        std::optional<T> result;
        std::exception_ptr failure;
        bool done = false;
        boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
            failure = e;
            if (!e)
                result = std::move(value);
            done = true;
        });
        if (!runUntil([&] { return done; }))
            throw std::runtime_error("the task did not end in time");
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    dorvane::testing::SettleOnExit settled{io};
};

// A client of a local port: plain blocking sockets, read without waiting so the main loop keeps
// running between reads.
class LocalClient {
public:
    explicit LocalClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    ~LocalClient() { close(); }
    LocalClient(const LocalClient&) = delete;
    LocalClient& operator=(const LocalClient&) = delete;

    void send(const std::string& data)
    {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const auto n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            sent += std::size_t(n);
        }
    }
    void shutdownSend() { ::shutdown(fd_, SHUT_WR); }
    // Closes with a reset rather than a FIN.
    void reset()
    {
        linger option{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        close();
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Whatever has arrived; `ended` turns true at the end of the stream (or on an error).
    std::string takeAvailable()
    {
        std::string out;
        char buffer[64 * 1024];
        for (;;) {
            const auto n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                out.append(buffer, std::size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                ended = true;
            return out;
        }
    }

    // Keeps the main loop running until `count` bytes have arrived (or the stream ended).
    std::string read(MainLoop& loop, std::size_t count)
    {
        loop.runUntil([&] {
            received += takeAvailable();
            return received.size() >= count || ended;
        });
        auto out = received.substr(0, count);
        received.erase(0, out.size());
        return out;
    }

    // Everything up to the end of the stream.
    std::string readToEnd(MainLoop& loop)
    {
        loop.runUntil([&] {
            received += takeAvailable();
            return ended;
        });
        return std::exchange(received, {});
    }

    bool ended = false;
    std::string received;

private:
    int fd_;
};

// Every event of one session, read by a task on the main loop.
struct EventLog {
    std::vector<dorvane::streaming::PortForwardEvent> events;
    bool finished = false;

    static std::shared_ptr<EventLog> follow(MainLoop& loop, std::shared_ptr<dorvane::streaming::PortForwardSession> session)
    {
        auto log = std::make_shared<EventLog>();
        auto read = [](std::shared_ptr<dorvane::streaming::PortForwardSession> session,
                       std::shared_ptr<EventLog> log) -> boost::asio::awaitable<void> {
            while (auto event = co_await session->events().next())
                log->events.push_back(std::move(*event));
            log->finished = true;
        };
        boost::asio::co_spawn(loop.io, read(std::move(session), log), [](std::exception_ptr) {});
        return log;
    }

    template <typename E>
    std::size_t count() const
    {
        std::size_t n = 0;
        for (const auto& event : events)
            n += std::holds_alternative<E>(event) ? 1 : 0;
        return n;
    }
    std::vector<std::string> failures() const
    {
        std::vector<std::string> out;
        for (const auto& event : events)
            if (const auto* failed = std::get_if<dorvane::streaming::PortForwardEvents::ConnectionFailed>(&event))
                out.push_back(failed->message);
        return out;
    }
};

// A Running pod of the test server in `namespaceName`.
inline boost::json::object runningPod(const std::string& namespaceName, const std::string& name)
{
    return boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                              R"(","namespace":")" + namespaceName +
                              R"("},"spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})")
        .as_object();
}

} // namespace pftest
