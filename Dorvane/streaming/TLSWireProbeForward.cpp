// The probe's way into a cluster: a capture through a temporary pod port forward.
#include "Dorvane/streaming/TLSWireProbe.h"

#include "Platform/async/Sleep.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

namespace dorvane::streaming::TLSWireProbe {

namespace asio = boost::asio;

void ConnectionFailures::append(std::string message)
{
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
}

std::vector<std::string> ConnectionFailures::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

asio::awaitable<void> collectConnectionFailures(std::shared_ptr<PortForwardSession> session,
                                                std::shared_ptr<ConnectionFailures> failures)
{
    while (auto event = co_await session->events().next())
        if (const auto* failed = std::get_if<PortForwardEvents::ConnectionFailed>(&*event))
            failures->append(failed->message);
}

asio::awaitable<Captured> captureThroughForward(kube::ClientConfiguration config, PortForwardSession::Resolve resolve,
                                                std::optional<std::string> sni)
{
    // Named, not temporaries inside the co_await: GCC 12 destroys those twice.
    auto starting = PortForwardSession::start(std::move(config), std::move(resolve), 0);
    auto session = co_await std::move(starting);
    auto failures = std::make_shared<ConnectionFailures>();
    auto collectorStop = std::make_shared<asio::cancellation_signal>();
    auto executor = co_await asio::this_coro::executor;
    // The completion keeps the signal alive until the collector, which holds its slot, has ended.
    asio::co_spawn(executor, collectConnectionFailures(session, failures),
                   asio::bind_cancellation_slot(collectorStop->slot(), [collectorStop](std::exception_ptr) {}));
    struct Ending {
        std::shared_ptr<PortForwardSession> session;
        std::shared_ptr<asio::cancellation_signal> collectorStop;
        ~Ending()
        {
            collectorStop->emit(asio::cancellation_type::all);
            session->cancel();
        }
    } ending{session, collectorStop};

    std::exception_ptr failure;
    try {
        auto capturing = capture("127.0.0.1", session->localPort(), std::move(sni));
        co_return co_await std::move(capturing);
    } catch (const ProbeError&) {
        failure = std::current_exception();
    }
    // The forward reports a failed backend connection only once its stream has ended.
    co_await async::sleepFor(forwardFailureGrace);
    const auto messages = failures->messages();
    if (messages.empty())
        std::rethrow_exception(failure);
    const auto& last = messages.back();
    throw ProbeError::connectionFailed("The forward's backend connection failed: " + statusMessage(last).value_or(last));
}

} // namespace dorvane::streaming::TLSWireProbe
