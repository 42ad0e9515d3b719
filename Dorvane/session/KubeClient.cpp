#include "Dorvane/session/KubeClient.h"

#include <boost/asio/post.hpp>

namespace dorvane {

KubeClient::State::State(kube::ClientConfiguration config, client::TransportLimits limits)
    : group(std::make_unique<async::EventLoopGroup>(1)), rest(std::move(config), limits, nullptr, group->executor())
{
}

KubeClient::State::~State()
{
    // Joining the thread here could block the main thread, or be asked of the very thread that
    // runs the last decoding; the shared group ends it instead.
    boost::asio::post(async::EventLoopGroup::shared().executor(), [group = std::move(group)]() mutable { group.reset(); });
}

KubeClient::KubeClient(kube::ClientConfiguration config, client::TransportLimits limits)
    : state_(std::make_shared<State>(std::move(config), limits))
{
}

const kube::ClientConfiguration& KubeClient::config() const { return state_->rest.config(); }

void KubeClient::shutdown() const
{
    if (state_->closed.exchange(true))
        return;
    state_->rest.shutdown();
}

bool KubeClient::isShutDown() const { return state_->closed; }

} // namespace dorvane
