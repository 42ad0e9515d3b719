// A group of threads running one io_context: where network reads and writes happen.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <thread>
#include <vector>

namespace dorvane::async {

class EventLoopGroup {
public:
    explicit EventLoopGroup(std::size_t threads);
    ~EventLoopGroup();
    EventLoopGroup(const EventLoopGroup&) = delete;
    EventLoopGroup& operator=(const EventLoopGroup&) = delete;

    // The process-wide group that carries the HTTP client, WebSockets and port-forward listeners.
    // Started on first use with two to four threads; stopped when the process exits.
    static EventLoopGroup& shared();
    // The number of threads of the shared group on this machine.
    static std::size_t sharedThreadCount();

    // Handlers posted here may run on any of the group's threads at once.
    boost::asio::any_io_executor executor() { return context_.get_executor(); }
    // A new strand of the group: its handlers run one at a time, for work that needs a serial executor.
    boost::asio::any_io_executor makeStrand();
    boost::asio::io_context& context() { return context_; }

    // True on one of this group's threads.
    bool isInGroupThread() const;

    // Stops the loop and joins its threads; pending handlers are dropped. Safe to call twice,
    // never from one of the group's own threads.
    void shutdown();

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

} // namespace dorvane::async
