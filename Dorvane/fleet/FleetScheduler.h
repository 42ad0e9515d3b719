// The bounded queue of fleet probes: at most four in flight, the rest waiting in order, and each
// queued name carrying a token so that a superseded probe's result is dropped.
#pragma once

#include "Dorvane/fleet/FleetProbe.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvane::fleet {

/// Confined to the main thread; every operation returns without waiting for a probe. Results reach
/// `onResult` on the main executor, never from inside one of the operations below.
class FleetScheduler : public std::enable_shared_from_this<FleetScheduler> {
public:
    using Prepare = std::function<std::optional<kube::ClientConfiguration>(const std::string& name)>;
    using Probe = std::function<boost::asio::awaitable<FleetProbe::Outcome>(std::string name, kube::ClientConfiguration config)>;
    using OnResult = std::function<void(const std::string& name, const FleetProbe::Outcome& outcome)>;

    static constexpr std::int64_t limit = 4;

    static std::shared_ptr<FleetScheduler> create(Prepare prepare, Probe probe, OnResult onResult,
                                                  boost::asio::any_io_executor executor);

    /// Replaces all work with a fresh probe of every name, in order; a repeated name is queued once.
    /// Probes in flight are cancelled and keep their slots until they end.
    void schedule(const std::vector<std::string>& names);
    /// Probes the name again, after every name already queued, once its earlier probe has ended.
    void reprobe(const std::string& name);
    /// Forgets every name outside `names`: their probes are cancelled and never reported.
    void retain(const std::set<std::string>& names);
    /// Cancels everything and forgets every name.
    void stop();

    /// Probe tasks started and not yet ended, cancelled ones included.
    std::size_t inFlight() const { return occupied_.size(); }
    std::size_t queued() const { return pending_.size(); }

    FleetScheduler(Prepare prepare, Probe probe, OnResult onResult, boost::asio::any_io_executor executor);

private:
    using Token = std::uint64_t;
    struct Running {
        std::string name;
        async::OwnedTasks::TaskId task = 0;
        bool cancelled = false;
    };
    class Completion;

    Token freshToken() { return nextToken_++; }
    void cancel(Running& running);
    void pump();
    void complete(Token token, const std::string& name, const std::optional<FleetProbe::Outcome>& outcome);
    static boost::asio::awaitable<void> runProbe(Completion completion, Probe probe, std::string name,
                                                 kube::ClientConfiguration config);

    Prepare prepare_;
    Probe probe_;
    OnResult onResult_;
    boost::asio::any_io_executor executor_;
    std::map<std::string, Token> wanted_;
    std::deque<std::string> pending_;
    std::map<Token, Running> occupied_;
    Token nextToken_ = 1;
    async::OwnedTasks tasks_;
};

} // namespace dorvane::fleet
