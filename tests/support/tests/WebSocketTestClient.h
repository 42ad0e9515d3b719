// A small blocking WebSocket client for the streaming subresources: the upgrade (or the declined answer),
// channel-prefixed binary messages, and the close code.
#pragma once

#include "tests/support/TestApiServer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kubetest::testing {

// The channel subprotocol that both exec and port-forward accept.
inline const std::string v4 = "v4.channel.k8s.io";

class WebSocketTestClient {
public:
    struct Upgrade {
        bool upgraded = false;
        int status = 0;              // of a declined upgrade
        std::string body;            // of a declined upgrade
        std::string subprotocol;     // chosen by the server
    };

    // `token` empty: the admin bearer token.
    explicit WebSocketTestClient(const TestApiServer& server, std::string token = {});
    ~WebSocketTestClient();

    Upgrade connect(const std::string& target, const std::vector<std::string>& protocols);
    void send(unsigned char channel, std::string_view data);
    void sendBytes(std::string bytes);
    // The next message; none once the server closed (see closeCode) or the connection failed.
    std::optional<std::string> read();
    // Reads to the end; what each channel carried, concatenated.
    std::map<int, std::string> readAll();
    void close();
    std::optional<int> closeCode() const { return closeCode_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::optional<int> closeCode_;
};

}  // namespace kubetest::testing
