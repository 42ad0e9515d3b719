/*
 * Builds the errors of the WebSocket layer: each factory composes the sentence for what() and
 * passes the constructor the bare path or body, which share one text field told apart by the kind.
 */
#include "Dorvane/streaming/KubeWebSocketError.h"

namespace dorvane::streaming {

WebSocketError::WebSocketError(Kind kind, unsigned status, std::string text, const std::string& description)
    : std::runtime_error(description), kind_(kind), status_(status), text_(std::move(text))
{
}

WebSocketError WebSocketError::badURL(std::string path)
{
    // Composed in its own statement, because `path` is moved from in the next one.
    const std::string description = "Could not build WebSocket URL for " + path;
    return WebSocketError(Kind::badURL, 0, std::move(path), description);
}

WebSocketError WebSocketError::upgradeDeclined(unsigned status, std::string body)
{
    const std::string description = "WebSocket upgrade declined: HTTP " + std::to_string(status) + ": " + body;
    return WebSocketError(Kind::upgradeDeclined, status, std::move(body), description);
}

WebSocketError WebSocketError::connectionClosed()
{
    return WebSocketError(Kind::connectionClosed, 0, {}, "WebSocket connection is closed");
}

} // namespace dorvane::streaming
