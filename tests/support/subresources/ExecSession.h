// .../pods/{name}/exec over WebSocket: checks the request, picks the channel subprotocol, then runs the
// scripted shell with stdin on channel 0, output on 1 and 2, the exit status on 3 and resizes on 4.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/subresources/ExecShell.h"
#include "tests/support/subresources/UpgradeSession.h"

#include "tests/support/subresources/SubresourceState.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/object.hpp>

#include <memory>
#include <optional>

namespace kubetest {

struct ServerState;

class ExecSession : public UpgradeSession, public KillableSession, public std::enable_shared_from_this<ExecSession> {
public:
    // The upgrade to serve, or an ApiError (400, 404) for a request the server declines.
    static ApiResponse open(ServerState& state, const ResourceTarget& target, const ApiRequest& request);
    // What channel 3 carries when the command ended (v4 and later).
    static boost::json::object statusOf(const ExecShell::Outcome& outcome, const std::vector<std::string>& command);

    ExecSession(ServerState& state, std::string subprotocol, ExecShell::Options options, bool stdinOpen);
    boost::asio::awaitable<void> serve(Stream& stream, const ApiRequest& request) override;
    // Drops the connection as a failing node would: no status, no closing handshake.
    void kill(ConnectionDrop how) override;

private:
    std::string subprotocol_;
    ExecShell::Options options_;
    bool stdinOpen_;
    ServerState& state_;
    Stream* stream_ = nullptr;
    std::optional<boost::asio::any_io_executor> executor_;
};

}  // namespace kubetest
