#include "Dorvane/palette/CommandPaletteModel.h"

#include "Dorvane/palette/PaletteObjectSearch.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>

namespace dorvane::palette {

CommandPaletteModel::CommandPaletteModel(std::shared_ptr<ClusterSession> session,
                                         std::vector<PaletteWorkspace> workspaces,
                                         std::function<std::vector<shell::WindowMode>()> modes,
                                         CommandPaletteActions actions, std::string seed)
    : session_(std::move(session)), workspaces_(std::move(workspaces)), modes_(std::move(modes)),
      actions_(std::move(actions)), query_(std::move(seed))
{
    auto& s = *session_;
    for (auto* signal : {&s.phaseChanged, &s.contextsChanged, &s.currentContextNameChanged,
                         &s.listedNamespacesChanged, &s.namespaceScopeChanged, &s.dynamicClientChanged,
                         &s.catalogChanged, &s.selectedKindChanged, &s.labelSelectorChanged, &s.fieldSelectorChanged,
                         &s.favoriteKindIDsChanged})
        connections_.emplace_back(signal->connect([this] { update(); }));
    for (auto* signal : {&s.resourceWatcherChanged, &s.namespaceWatcherChanged})
        connections_.emplace_back(signal->connect([this] {
            followWatchers();
            update();
        }));
    connections_.emplace_back(s.podWatcher().podsChanged.connect([this] { update(); }));
    followWatchers();
}

CommandPaletteModel::~CommandPaletteModel() = default;

void CommandPaletteModel::followWatchers()
{
    watcherConnections_.clear();
    for (auto* watcher : {session_->resourceWatcher().get(), session_->namespaceWatcher().get()})
        if (watcher)
            watcherConnections_.emplace_back(watcher->rowsChanged.connect([this] { update(); }));
}

PaletteInputs CommandPaletteModel::inputs() const
{
    return PaletteInputs::of(*session_, workspaces_, modes_ ? modes_() : std::vector<shell::WindowMode>{});
}

void CommandPaletteModel::present()
{
    presented_ = true;
    update();
}

void CommandPaletteModel::setQuery(std::string query)
{
    if (query == query_)
        return;
    query_ = std::move(query);
    update();
}

std::vector<CommandPaletteEntry> CommandPaletteModel::results() const
{
    const auto in = inputs();
    return CommandPaletteEngine(in, searches_).results(query_);
}

std::vector<std::string> CommandPaletteModel::resultIDs() const
{
    std::vector<std::string> ids;
    for (const auto& entry : results())
        ids.push_back(entry.id());
    return ids;
}

std::optional<std::string> CommandPaletteModel::highlightedID() const
{
    return selection_.highlighted(resultIDs(), query_);
}

void CommandPaletteModel::update()
{
    if (presented_) {
        PaletteResultSnapshot now{query_, resultIDs()};
        if (!snapshot_ || *snapshot_ != now) {
            selection_.reconcile(now.ids, now.query);
            snapshot_ = std::move(now);
        }
        const std::string identity = searchTaskID();
        if (search_.changes(identity))
            search_.restart(identity, searchObjects(anchor_.handle()), "palette object search");
    }
    changed();
}

void CommandPaletteModel::moveSelection(int offset)
{
    selection_.move(offset, resultIDs(), query_);
    changed();
}

void CommandPaletteModel::activateHighlighted()
{
    const auto list = results();
    std::vector<std::string> ids;
    for (const auto& entry : list)
        ids.push_back(entry.id());
    const auto highlighted = selection_.highlighted(ids, query_);
    if (!highlighted)
        return;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id() == *highlighted; });
    activate(found->result);
}

void CommandPaletteModel::activate(const CommandPaletteResult& result)
{
    // The actions may end the presentation (and this model): take what the call needs first.
    const auto actions = actions_;
    const auto session = session_;
    if (const auto* kind = result.as<client::ResourceKind>()) {
        if (actions.openKind)
            actions.openKind(*kind);
        else
            session->selectKind(*kind);
    } else if (const auto* scope = result.as<ClusterSession::NamespaceScope>()) {
        session->selectNamespace(*scope);
    } else if (const auto* context = result.as<ContextResult>()) {
        actions.openContext(context->name);
    } else if (const auto* workspace = result.as<PaletteWorkspace>()) {
        actions.openWorkspace(workspace->id);
    } else if (const auto* object = result.as<ObjectResult>()) {
        actions.selectObject(object->kind, object->hit);
    } else if (const auto* mode = result.as<shell::WindowMode>()) {
        actions.selectMode(*mode);
    }
    if (actions.close)
        actions.close();
}

void CommandPaletteModel::hover(const std::optional<PointerLocation>& location, const std::string& entryID)
{
    if (!location)
        return;
    if (pointer_ && *pointer_ != *location) {
        const auto ids = resultIDs();
        if (selection_.highlighted(ids, query_) != entryID) {
            PaletteSelection moved = selection_;
            moved.reconcile(ids, query_);
            if (std::find(ids.begin(), ids.end(), entryID) != ids.end())
                moved.selectedID = entryID;
            selection_ = std::move(moved);
            pointer_ = location;
            changed();
            return;
        }
    }
    pointer_ = location;
}

std::optional<client::ResourceKind> CommandPaletteModel::objectQueryKind() const
{
    const auto in = inputs();
    return CommandPaletteEngine(in, searches_).objectQuery(query_);
}

const PaletteSearchResult<ObjectHit>* CommandPaletteModel::currentSearchState() const
{
    const auto in = inputs();
    const CommandPaletteEngine engine(in, searches_);
    const auto kind = engine.objectQuery(query_);
    if (!kind)
        return nullptr;
    const auto found = searches_.find(engine.objectSearchKey(*kind));
    return found == searches_.end() ? nullptr : &found->second;
}

bool CommandPaletteModel::isSearchingObjects() const
{
    if (!objectQueryKind())
        return false;
    const auto* state = currentSearchState();
    return !state || state->state == PaletteSearchResult<ObjectHit>::Case::loading;
}

std::string CommandPaletteModel::searchTaskID() const
{
    const auto in = inputs();
    const CommandPaletteEngine engine(in, searches_);
    const auto kind = engine.objectQuery(query_);
    return (kind ? engine.objectSearchKey(*kind) : std::string()) + "|" + std::to_string(retry_);
}

std::string CommandPaletteModel::emptyListText() const
{
    if (isSearchingObjects())
        return "Loading objects\u2026";
    if (const auto* state = currentSearchState()) {
        if (state->isProblem())
            return "Search unavailable \u2014 retry the request";
        if (state->isLoaded() && state->partial)
            return "No matches in the first 500 objects";
    }
    return query_.empty() ? "Start typing to search" : "No matches";
}

void CommandPaletteModel::store(const std::string& key, PaletteSearchResult<ObjectHit> result)
{
    searches_[key] = std::move(result);
    update();
}

void CommandPaletteModel::retrySearch()
{
    const auto in = inputs();
    const CommandPaletteEngine engine(in, searches_);
    if (const auto kind = engine.objectQuery(query_))
        searches_[engine.objectSearchKey(*kind)] = PaletteSearchResult<ObjectHit>::loading();
    ++retry_;
    update();
}

void CommandPaletteModel::openFullTable()
{
    const auto kind = objectQueryKind();
    if (!kind)
        return;
    const auto actions = actions_;
    if (actions.openKind)
        actions.openKind(*kind);
    else
        session_->selectKind(*kind);
    if (actions.close)
        actions.close();
}

void CommandPaletteModel::close()
{
    if (const auto closing = actions_.close)
        closing();
}

boost::asio::awaitable<void> CommandPaletteModel::searchObjects(async::WeakOwner<CommandPaletteModel> owner)
{
    std::string key;
    client::ResourceKind kind;
    std::optional<client::DynamicClient> client;
    PaletteObjectSearch::Request request;
    {
        auto self = owner.lock();
        if (!self)
            co_return;
        const auto in = self->inputs();
        const CommandPaletteEngine engine(in, self->searches_);
        const auto found = engine.objectQuery(self->query_);
        if (!found)
            co_return;
        kind = *found;
        key = engine.objectSearchKey(kind);
        if (const auto stored = self->searches_.find(key); stored != self->searches_.end() && stored->second.isLoaded())
            co_return;
        if (!self->session_->dynamicClient()) {
            self->store(key, PaletteSearchResult<ObjectHit>::failed(PaletteObjectSearch::notConnectedMessage));
            co_return;
        }
        try {
            request = PaletteObjectSearch::request(kind, in.namespaceScope, in.labelSelector, in.fieldSelector);
        } catch (...) {
            self->store(key, PaletteObjectSearch::failure(kind, std::current_exception()));
            co_return;
        }
        client = self->session_->dynamicClient();
        self->store(key, PaletteSearchResult<ObjectHit>::loading());
    }
    try {
        co_await async::sleepFor(PaletteObjectSearch::pause);
    } catch (...) {
        co_return;
    }
    if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        co_return;
    std::optional<client::KubeTable> table;
    std::exception_ptr error;
    try {
        table = co_await client->getDecoded<client::KubeTable>(request.path, request.query,
                                                               watch::ResourceWatcher::tableAccept);
    } catch (...) {
        error = std::current_exception();
    }
    if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        co_return;
    auto self = owner.lock();
    if (!self)
        co_return;
    self->store(key, table ? PaletteObjectSearch::loaded(*table) : PaletteObjectSearch::failure(kind, error));
}

} // namespace dorvane::palette
