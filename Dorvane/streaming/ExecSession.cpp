#include "Dorvane/streaming/ExecSession.h"

#include "Dorvane/client/ApiPath.h"
#include "Platform/async/DetachedTask.h"
#include "Platform/async/Sleep.h"

namespace dorvane::streaming {

namespace asio = boost::asio;

namespace {

constexpr unsigned char stdinChannel = 0;
constexpr unsigned char stdoutChannel = 1;
constexpr unsigned char stderrChannel = 2;
constexpr unsigned char statusChannel = 3;
constexpr unsigned char resizeChannel = 4;

// Holds only the two stream ends and the connection's address, never the session, so releasing the
// session is not held up.
asio::awaitable<void> pump(std::shared_ptr<KubeWebSocket::Inbound> inbound, std::shared_ptr<ExecEventStream> events,
                           std::weak_ptr<KubeWebSocket> webSocket)
{
    std::string status;
    std::exception_ptr failure;
    try {
        while (auto payload = co_await inbound->next()) {
            if (payload->empty())
                continue;
            const auto channel = static_cast<unsigned char>(payload->front());
            if (channel == statusChannel) {
                if (status.size() + payload->size() - 1 > ExecSession::statusLimitBytes) {
                    // A polite close would read on until the server's reply: the flood is cut instead.
                    inbound->abandon();
                    if (auto open = webSocket.lock())
                        open->abort();
                    throw ExecError::statusTooLarge(ExecSession::statusLimitBytes);
                }
                status.append(*payload, 1);
            } else if ((channel == stdoutChannel || channel == stderrChannel) && payload->size() > 1) {
                // The payload itself becomes the event's bytes: no second allocation and copy.
                payload->erase(0, 1);
                // Named: GCC 12 destroys a temporary inside a co_await expression twice.
                ExecEvent event = channel == stdoutChannel ? ExecEvent::output(std::move(*payload))
                                                           : ExecEvent::errorOutput(std::move(*payload));
                co_await events->put(std::move(event));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A released session stops reading as if the connection had ended.
    if (failure && !async::isCancelled(co_await asio::this_coro::cancellation_state)) {
        events->finish(failure);
        co_return;
    }
    events->putNow(ExecEvent::exited(execExitStatusOf(status)));
    events->finish();
}

std::string resizeMessage(int width, int height)
{
    std::string message(1, char(resizeChannel));
    message += R"({"Width":)" + std::to_string(width) + R"(,"Height":)" + std::to_string(height) + "}";
    return message;
}

} // namespace

ExecSession::Request ExecSession::shellRequest(const std::string& namespaceName, const std::string& pod,
                                               const std::string& container)
{
    return {client::ApiPath::checked("/api/v1", {"namespaces", namespaceName, "pods", pod, "exec"}),
            {{"command", "/bin/sh"},
             {"command", "-c"},
             {"command", "command -v bash >/dev/null 2>&1 && exec bash || exec sh"},
             {"container", container},
             {"stdin", "true"},
             {"stdout", "true"},
             {"stderr", "false"},
             {"tty", "true"}},
            {v5Protocol, v4Protocol}};
}

ExecSession::ExecSession(std::shared_ptr<KubeWebSocket> webSocket)
    : events_(ExecEventStream::create(eventBufferBytes, [](const ExecEvent& event) { return event.bytes.size(); }))
{
    const auto& negotiated = webSocket->negotiatedSubprotocol();
    if (negotiated != v5Protocol && negotiated != v4Protocol) {
        webSocket->finishOutbound();
        throw ExecError::unsupportedSubprotocol(negotiated);
    }
    supportsHalfClose_ = negotiated == v5Protocol;
    webSocket_ = std::move(webSocket);
    // On the connection's own loop: a payload passes from the socket to the events on one thread.
    pumpTask_ = async::DetachedTask::spawn(webSocket_->executor(), pump(webSocket_->inbound(), events_, webSocket_),
                                           "exec pump");
}

ExecSession::~ExecSession() { pumpTask_->cancel(); }

void ExecSession::write(std::string bytes)
{
    bytes.insert(bytes.begin(), char(stdinChannel));
    webSocket_->send(std::move(bytes));
}

void ExecSession::resize(int width, int height) { webSocket_->send(resizeMessage(width, height)); }

void ExecSession::close() { webSocket_->finishOutbound(); }

void ExecSession::recycle(std::string bytes) { webSocket_->recycle(std::move(bytes)); }

} // namespace dorvane::streaming
