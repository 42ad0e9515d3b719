// .../pods/{name}/exec over WebSocket: checks the request, picks the channel subprotocol, then runs the
// scripted shell with stdin on channel 0, output on 1 and 2, the exit status on 3 and resizes on 4.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ObjectStore.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/subresources/ExecShell.h"
#include "tests/support/subresources/UpgradeSession.h"

#include "tests/support/subresources/SubresourceState.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace kubetest {

struct ServerState;

class ExecSession : public UpgradeSession, public KillableSession, public std::enable_shared_from_this<ExecSession> {
public:
    // The upgrade to serve, or an ApiError (400, 404) for a request the server declines.
    static ApiResponse open(ServerState& state, const ResourceTarget& target, const ApiRequest& request);
    // The parts attach shares: the pod (404 when none), the running container the request names (400
    // otherwise), the container's environment and files for the shell, and the subprotocol chosen
    // among those offered ("" for none; 400 when none is supported).
    static ObjectPtr podOf(ServerState& state, const ResourceTarget& target);
    static std::string runningContainer(const boost::json::object& pod, const ApiRequest& request);
    static void describeContainer(ExecShell::Options& options, ServerState& state, const ResourceTarget& target,
                                  const boost::json::object& pod, const std::string& container);
    static std::string chooseProtocol(const ServerState& state, const ApiRequest& request);
    // What channel 3 carries when the command ended (v4 and later).
    static boost::json::object statusOf(const ExecShell::Outcome& outcome, const std::vector<std::string>& command);

    ExecSession(ServerState& state, std::string subprotocol, ExecShell::Options options, bool stdinOpen);
    // Called once when the command ends with an exit code (an attached container's process ending).
    void onExit(std::function<void(int exitCode)> hook) { onExit_ = std::move(hook); }
    boost::asio::awaitable<void> serve(Stream& stream, const ApiRequest& request) override;
    // Drops the connection as a failing node would: no status, no closing handshake.
    void kill(ConnectionDrop how) override;

private:
    std::string subprotocol_;
    ExecShell::Options options_;
    bool stdinOpen_;
    std::function<void(int)> onExit_;
    ServerState& state_;
    Stream* stream_ = nullptr;
    std::optional<boost::asio::any_io_executor> executor_;
};

}  // namespace kubetest
