// Event loops of one thread each, for long-running streams: a stream pinned to one loop reads,
// relays and writes its bytes on that loop's thread alone, so no strand hands its steps between
// threads and no step wakes another thread, as on the shared multi-threaded group.
#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace dorvane::async {

class PinnedLoopGroup {
public:
    explicit PinnedLoopGroup(std::size_t loops);
    ~PinnedLoopGroup();
    PinnedLoopGroup(const PinnedLoopGroup&) = delete;
    PinnedLoopGroup& operator=(const PinnedLoopGroup&) = delete;

    // The process-wide group of the WebSocket streams (exec, port forward): as many loops as the
    // shared event-loop group has threads; stopped when the process exits.
    static PinnedLoopGroup& shared();

    // The loop of the process-wide group that the calling thread runs, or none: what a stream
    // started there may keep a connection on, since those loops last as long as the process.
    static boost::asio::io_context* sharedLoopOfThisThread();

    // The loop for the next stream, in turn. Its executor is serial: everything posted to it runs on
    // its one thread, in order.
    boost::asio::io_context& next();

    // Stops the loops and joins their threads; pending handlers are dropped. Safe to call twice, never
    // from one of the group's own threads.
    void shutdown();

private:
    PinnedLoopGroup(std::size_t loops, bool processWide);

    struct Loop;
    std::vector<std::unique_ptr<Loop>> loops_;
    std::atomic<std::size_t> turn_{0};
};

} // namespace dorvane::async
