// The Kubernetes exec channel protocol over one KubeWebSocket: inbound payloads split by their
// channel byte into output events and the command's status, keystrokes framed as standard input and
// sizes as resize messages. No retrying: a session lives as long as its connection.
//
//   auto request = ExecSession::shellRequest("default", "web-0", "app");
//   auto raw = co_await KubeWebSocket::connect(config, request.path, request.query, request.subprotocols);
//   auto shell = std::make_shared<ExecSession>(std::make_shared<KubeWebSocket>(std::move(raw)));
//   while (auto event = co_await shell->events()->next()) { ... }
#pragma once

#include "Dorvane/streaming/ExecSessionError.h"
#include "Dorvane/streaming/ExecTerminalTransport.h"
#include "Dorvane/streaming/KubeWebSocket.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dorvane::async {
class DetachedTask;
}

namespace dorvane::streaming {

class ExecSession final : public ExecTerminalTransport {
public:
    using Event = ExecEvent;
    using ExitStatus = ExecExitStatus;
    using ExecError = streaming::ExecError;

    static constexpr const char* v5Protocol = "v5.channel.k8s.io";
    static constexpr const char* v4Protocol = "v4.channel.k8s.io";
    // Output held for a slow consumer before the connection is no longer read.
    static constexpr std::size_t eventBufferBytes = 4194304;
    // The command's JSON status is a small Status object; a server sending more on the status channel
    // is cut off rather than held in memory.
    static constexpr std::size_t statusLimitBytes = 1048576;

    // What the exec terminal opens: an interactive shell (bash when the container has it) with a tty.
    struct Request {
        std::string path;
        KubeWebSocket::QueryItems query;
        std::vector<std::string> subprotocols;
    };
    static Request shellRequest(const std::string& namespaceName, const std::string& pod, const std::string& container);

    // Takes a connection whose server chose v5 or v4 and starts reading it. Any other choice (or none)
    // closes the connection and throws ExecError.
    explicit ExecSession(std::shared_ptr<KubeWebSocket> webSocket);
    // Stops reading: the events end with an exit event made of the status received so far.
    ~ExecSession() override;
    ExecSession(const ExecSession&) = delete;
    ExecSession& operator=(const ExecSession&) = delete;

    // Output in arrival order, one event per non-empty payload, then exactly one exit event when
    // the connection ends normally; or the connection's error, without an exit event. A status above
    // `statusLimitBytes` closes the connection and ends the events with ExecError statusTooLarge.
    const std::shared_ptr<ExecEventStream>& events() const override { return events_; }
    // True under v5. Nothing reads it: no half-close is ever sent.
    bool supportsHalfClose() const { return supportsHalfClose_; }

    // One message each: channel 0 and the bytes.
    void write(std::string bytes) override;
    // Channel 4 and {"Width":<width>,"Height":<height>}.
    void resize(int width, int height) override;
    // Closes the connection (status 1000); the exit event follows once it has ended.
    void close() override;
    void recycle(std::string bytes) override;

private:
    std::shared_ptr<ExecEventStream> events_;
    bool supportsHalfClose_ = false;
    std::shared_ptr<KubeWebSocket> webSocket_;
    std::shared_ptr<async::DetachedTask> pumpTask_;
};

} // namespace dorvane::streaming
