// The outcome of a write control that stays on screen (busy, failed, or done with the server's
// warnings), and the one write it runs at a time. A write takes the session's current client when it starts (nothing happens without
// one), runs on the main executor to its end whatever becomes of the control, and reports back only
// while the control is still there.
#pragma once

#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/WriteOutcome.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::client {
class DynamicClient;
}

namespace dorvane::writes {

/// Whether two optional clients are the same client object (copies of one client are the same); both
/// absent counts as the same.
bool isSameClient(const std::optional<client::DynamicClient>& a, const std::optional<client::DynamicClient>& b);

/// The text shown after a failure prefix for any error a write throws.
std::string writeErrorDescription(const std::exception_ptr& error);

class WriteAction {
public:
    using Operation = std::function<boost::asio::awaitable<MutationService::Warnings>(client::DynamicClient)>;

    /// Main thread only.
    explicit WriteAction(std::shared_ptr<ClusterSession> session);
    ~WriteAction();
    WriteAction(const WriteAction&) = delete;
    WriteAction& operator=(const WriteAction&) = delete;

    /// Starts `operation` on the session's current client, in flight; at the end it succeeded with the
    /// warnings, or failed with `failurePrefix` and the error's description. Returns false, changing
    /// nothing, when the session has no client or a write is already running.
    bool start(std::string failurePrefix, Operation operation);

    bool isBusy() const;
    const WriteOutcome& outcome() const;
    void dismissWarnings();

    const std::shared_ptr<ClusterSession>& session() const { return session_; }

    /// After the outcome changed.
    async::Signal<void()> changed;

    struct State;

private:
    std::shared_ptr<ClusterSession> session_;
    std::shared_ptr<State> state_; // held weakly by a write under way
    async::OwnerAnchor<WriteAction> anchor_{*this};
};

} // namespace dorvane::writes
