// .../pods/{name}/attach over WebSocket, in exec's channel protocol, joined to the container's own
// process: a container that keeps its standard input open (`stdin` in its spec) and runs a shell is that
// shell, typed into as through exec (an ephemeral container ends when its shell exits); any other streams
// what it logs from the moment of attaching, and ignores what is typed, until the client leaves.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/subresources/SubresourceTypes.h"
#include "tests/support/subresources/UpgradeSession.h"

#include <memory>
#include <string>

namespace kubetest {

struct ServerState;

class AttachSession : public UpgradeSession, public std::enable_shared_from_this<AttachSession> {
public:
    // The upgrade to serve, or an ApiError (400, 404) for a request the server declines.
    static ApiResponse open(ServerState& state, const ResourceTarget& target, const ApiRequest& request);

    AttachSession(std::string subprotocol, LogScript output, bool tty);
    boost::asio::awaitable<void> serve(Stream& stream, const ApiRequest& request) override;

private:
    std::string subprotocol_;
    LogScript output_;
    bool tty_;
};

}  // namespace kubetest
