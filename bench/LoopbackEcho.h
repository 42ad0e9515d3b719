// The baseline of the streaming benchmarks: bytes sent over a direct loopback TCP connection to an
// echo and read back, as a forwarded or exec stream carries them. Plain blocking sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace benchsupport {

constexpr std::size_t chunkBytes = 64 * 1024;
constexpr std::size_t roundBytes = 8 * 1024 * 1024;

inline int connectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// False once the peer has gone.
inline bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Writes `total` bytes to `fd` from a second thread while this one reads as many back: an echo
// needs both directions moving at once.
inline void echoRound(int fd, std::size_t total)
{
    std::thread writer([fd, total] {
        const std::string chunk(chunkBytes, 'x');
        for (std::size_t sent = 0; sent < total; sent += chunkBytes)
            if (!sendAll(fd, chunk.data(), std::min(chunkBytes, total - sent)))
                return; // the reader sees the short count
    });
    std::string buffer(chunkBytes, '\0');
    std::size_t received = 0;
    while (received < total) {
        const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        received += std::size_t(n);
    }
    writer.join();
    if (received < total)
        throw std::runtime_error("the echo ended after " + std::to_string(received) + " bytes");
}

// A TCP echo on 127.0.0.1 for one connection, on its own thread.
class LoopbackEchoServer {
public:
    LoopbackEchoServer() : listener_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string buffer(chunkBytes, '\0');
            for (;;) {
                const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0 || !sendAll(fd, buffer.data(), std::size_t(n)))
                    break;
            }
            ::close(fd);
        });
    }
    ~LoopbackEchoServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    LoopbackEchoServer(const LoopbackEchoServer&) = delete;
    LoopbackEchoServer& operator=(const LoopbackEchoServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace benchsupport
