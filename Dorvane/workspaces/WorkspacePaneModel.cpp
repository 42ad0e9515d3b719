#include "Dorvane/workspaces/WorkspacePaneModel.h"

#include "Platform/async/MainExecutor.h"

#include <boost/asio/post.hpp>

namespace dorvane::workspaces {

WorkspacePaneModel::WorkspacePaneModel(std::shared_ptr<ClusterSession> session, WorkspacePane pane)
    : session_(std::move(session)), pane_(std::move(pane))
{
    watcherConnection_ = subscription_.watcherChanged.connect([this] { changed(); });
    observeSession();
    refresh();
}

WorkspacePaneModel::~WorkspacePaneModel()
{
    sessionConnections_.clear();
    watcherConnection_.disconnect();
    subscription_.clear();
}

void WorkspacePaneModel::observeSession()
{
    sessionConnections_.clear();
    if (!session_)
        return;
    auto refreshing = [this] { scheduleRefresh(); };
    auto notifying = [this] { changed(); };
    auto& session = *session_;
    sessionConnections_.emplace_back(session.catalogChanged.connect(refreshing));
    sessionConnections_.emplace_back(session.dynamicClientChanged.connect(refreshing));
    sessionConnections_.emplace_back(session.discoveryCompleteChanged.connect(refreshing));
    sessionConnections_.emplace_back(session.watchMultiplexer().generationChanged.connect(refreshing));
    sessionConnections_.emplace_back(session.phaseChanged.connect(notifying));
    sessionConnections_.emplace_back(session.discoveryErrorChanged.connect(notifying));
}

void WorkspacePaneModel::scheduleRefresh()
{
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    boost::asio::post(async::mainExecutor(), [weak = anchor_.handle()] {
        if (auto self = weak.lock()) {
            self->refreshScheduled_ = false;
            self->refresh();
        }
    });
}

void WorkspacePaneModel::setPane(WorkspacePane pane)
{
    if (pane == pane_)
        return;
    pane_ = std::move(pane);
    refresh();
    changed();
}

void WorkspacePaneModel::setSession(std::shared_ptr<ClusterSession> session)
{
    if (session == session_)
        return;
    release();
    session_ = std::move(session);
    resolvedKind_.reset();
    observeSession();
    refresh();
    changed();
}

void WorkspacePaneModel::refresh()
{
    if (!session_)
        return;
    if (session_->discoveryComplete() && !session_->kind(pane_.kindID)) {
        release();
        return;
    }
    const auto kind = session_->kind(pane_.kindID);
    if (!kind)
        return;
    auto& multiplexer = session_->watchMultiplexer();
    const Key key{session_.get(), multiplexer.generation(),
                  watch::WatchMultiplexer::keyFor(*kind, effectiveNamespace(*kind), pane_.labelSelector,
                                                  pane_.fieldSelector)};
    // Another list than the held one: the generation alone would keep it.
    if (subscribed_ && !(subscribed_->session == key.session && subscribed_->list == key.list))
        subscription_.setGeneration(std::nullopt);
    subscription_.update(key.generation, [&] { return acquire(*kind); });
    if (subscription_.watcher())
        subscribed_ = key;
    const bool kindChanged = !resolvedKind_ || !(*resolvedKind_ == *kind);
    resolvedKind_ = kind;
    if (kindChanged)
        changed();
}

watch::WatchMultiplexer::Lease WorkspacePaneModel::acquire(const client::ResourceKind& kind) const
{
    const auto& client = session_->watchClient();
    if (!client)
        return {};
    return session_->watchMultiplexer().acquire(kind, effectiveNamespace(kind), pane_.labelSelector,
                                                pane_.fieldSelector, client);
}

std::optional<std::string> WorkspacePaneModel::effectiveNamespace(const client::ResourceKind& kind) const
{
    return kind.namespaced ? pane_.namespaceName : std::nullopt;
}

void WorkspacePaneModel::release()
{
    subscribed_.reset();
    subscription_.clear();
}

std::string WorkspacePaneModel::title() const
{
    if (pane_.title)
        return *pane_.title;
    if (resolvedKind_)
        return resolvedKind_->kind;
    return pane_.kindID;
}

std::string WorkspacePaneModel::scopeText() const
{
    if (!resolvedKind_)
        return {};
    if (!resolvedKind_->namespaced)
        return "cluster";
    return pane_.namespaceName.value_or("all namespaces");
}

bool WorkspacePaneModel::allNamespaces() const
{
    return resolvedKind_ && resolvedKind_->namespaced && !pane_.namespaceName;
}

bool WorkspacePaneModel::newestFirst() const { return resolvedKind_ && resolvedKind_->resource == "events"; }

std::string WorkspacePaneModel::placeholderText() const
{
    if (!session_)
        return {};
    using Phase = ClusterSession::ConnectionPhase::Case;
    const auto phase = session_->phase().kind();
    if (phase == Phase::failed || phase == Phase::contextGone)
        return session_->phase().message();
    if (const auto& error = session_->discoveryError())
        return "Discovery unavailable: " + *error;
    if (session_->discoveryComplete())
        return "Kind unavailable";
    return "Waiting for discovery\u2026";
}

} // namespace dorvane::workspaces
