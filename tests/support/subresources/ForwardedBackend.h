// The backend socket of one forwarded pod port, read and written on the backend loop rather than
// on its connection's, so that the connection's thread only frames and encrypts. Chunks cross
// between the two loops through bounded queues, and their storage comes back for the next ones.
#pragma once

#include "Platform/async/BoundedQueue.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kubetest {

class ForwardedBackend : public std::enable_shared_from_this<ForwardedBackend> {
public:
    // What may wait in each direction: a few chunks, so that neither thread waits for the other's
    // every step, and little enough that a slow side soon holds the other back.
    static constexpr std::size_t inFlightBytes = 256 * 1024;
    // As an API server on this computer would send them: a chunk, its channel byte and an unmasked
    // frame header of 4 bytes in four TLS records of one loopback TCP segment (65,483 bytes).
    static constexpr std::size_t readBytes = 65483 - 4 * 29 - 4 - 1;

    // Starts reading and writing `socket`, which belongs to the backend loop.
    static std::shared_ptr<ForwardedBackend> start(std::unique_ptr<boost::asio::ip::tcp::socket> socket);

    // On the connection's loop, as one consumer: the next bytes the backend sent, behind one byte
    // left free for the channel they go out on; none once it ended its side. Hand the storage back
    // when done with it.
    boost::asio::awaitable<std::optional<std::string>> receive();
    void giveBack(std::string storage);
    // On the connection's loop, as one producer: queues `data` for the backend, waiting while the
    // queue is full; false, the data dropped, once the backend has been closed or a write failed.
    boost::asio::awaitable<bool> send(std::string_view data);
    // Ends both directions and closes the socket on its loop. Any thread; again does nothing more.
    void close();
    // After close: blocks until nothing on the backend loop touches this backend's queues any more,
    // so that no late wake-up reaches a connection's loop that is about to go.
    void join();

    explicit ForwardedBackend(std::unique_ptr<boost::asio::ip::tcp::socket> socket);

private:
    using Queue = dorvane::async::BoundedQueue<std::string>;

    boost::asio::awaitable<void> readLoop();
    boost::asio::awaitable<void> writeLoop();
    std::string takeSpare();

    std::unique_ptr<boost::asio::ip::tcp::socket> socket_;
    std::shared_ptr<Queue> fromBackend_;
    std::shared_ptr<Queue> toBackend_;
    std::latch running_{2};
    std::mutex spareMutex_;
    std::vector<std::string> spare_;
};

}  // namespace kubetest
