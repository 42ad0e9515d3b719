// What a WebSocket to the API server reports to its user: a URL that cannot be built, an upgrade the
// server answered with an ordinary HTTP response, and a send after the connection has closed.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::streaming {

class WebSocketError : public std::runtime_error {
public:
    enum class Kind { badURL, upgradeDeclined, connectionClosed };

    static WebSocketError badURL(std::string path);
    // `status` is 0 when no response head arrived.
    static WebSocketError upgradeDeclined(unsigned status, std::string body);
    static WebSocketError connectionClosed();

    Kind kind() const { return kind_; }
    const std::string& path() const { return text_; } // badURL
    unsigned status() const { return status_; }       // upgradeDeclined
    const std::string& body() const { return text_; } // upgradeDeclined
    std::string description() const { return what(); }

    bool operator==(const WebSocketError& other) const
    {
        return kind_ == other.kind_ && status_ == other.status_ && text_ == other.text_;
    }

private:
    WebSocketError(Kind kind, unsigned status, std::string text, const std::string& description);

    Kind kind_;
    unsigned status_;
    std::string text_;
};

} // namespace dorvane::streaming
