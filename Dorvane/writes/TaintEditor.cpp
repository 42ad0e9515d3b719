#include "Dorvane/writes/TaintEditor.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/WriteAction.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunToCompletion.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace dorvane::writes {

namespace asio = boost::asio;

struct TaintEditor::State {
    async::WeakOwner<TaintEditor> owner;
    std::vector<NodeTaint> originalTaints;
    std::optional<std::string> resourceVersion;
    std::vector<Entry> rows;
    WriteOutcome outcome;
    std::uint64_t nextId = 1;
};

std::vector<TaintEditor::Entry> TaintEditor::entries(const std::vector<NodeTaint>& taints, std::uint64_t& nextId)
{
    std::vector<NodeTaint> sorted = taints;
    // Byte order of UTF-8 is code-point order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const NodeTaint& a, const NodeTaint& b) {
        return std::tie(a.key, a.effect) < std::tie(b.key, b.effect);
    });
    std::vector<Entry> rows;
    for (const auto& taint : sorted)
        rows.push_back(Entry{nextId++, taint.key, taint.value.value_or(""), taint.effect, true, false});
    return rows;
}

std::vector<TaintEditor::NodeTaint> TaintEditor::desiredTaints(const std::vector<NodeTaint>& original,
                                                              const std::vector<Entry>& rows)
{
    // The later of two loaded taints with one key and effect gives the carried timeAdded.
    std::map<std::pair<std::string, std::string>, const NodeTaint*> loaded;
    for (const auto& taint : original)
        loaded[{taint.key, taint.effect}] = &taint;
    std::vector<NodeTaint> desired;
    for (const auto& row : rows) {
        if (row.removed || row.key.empty())
            continue;
        NodeTaint taint{row.key, std::nullopt, row.effect, std::nullopt};
        if (!row.value.empty())
            taint.value = row.value;
        if (auto found = loaded.find({row.key, row.effect}); found != loaded.end())
            taint.timeAdded = found->second->timeAdded;
        desired.push_back(std::move(taint));
    }
    return desired;
}

bool TaintEditor::hasChanges(const std::vector<NodeTaint>& original, const std::vector<NodeTaint>& desired)
{
    auto triples = [](const std::vector<NodeTaint>& list) {
        std::set<std::tuple<std::string, std::string, std::string>> set;
        for (const auto& taint : list)
            set.emplace(taint.key, taint.value.value_or(""), taint.effect);
        return set;
    };
    return triples(original) != triples(desired);
}

std::vector<TaintEditor::NodeTaint> TaintEditor::newNoExecuteTaints(const std::vector<NodeTaint>& original,
                                                                   const std::vector<NodeTaint>& desired)
{
    std::set<std::pair<std::string, std::string>> loaded;
    for (const auto& taint : original)
        loaded.emplace(taint.key, taint.effect);
    std::vector<NodeTaint> added;
    for (const auto& taint : desired)
        if (taint.effect == "NoExecute" && !loaded.contains({taint.key, taint.effect}))
            added.push_back(taint);
    return added;
}

std::string TaintEditor::noExecuteWarning(const std::vector<NodeTaint>& newNoExecute)
{
    if (newNoExecute.empty())
        return {};
    std::string text = "A NoExecute taint evicts running pods that don't tolerate it: ";
    for (std::size_t i = 0; i < newNoExecute.size(); ++i)
        text += (i ? ", " : "") + newNoExecute[i].key;
    return text + ".";
}

TaintEditor::TaintEditor(std::shared_ptr<ClusterSession> session, std::string nodeName, std::vector<NodeTaint> taints)
    : session_(std::move(session)), nodeName_(std::move(nodeName)), state_(std::make_shared<State>()),
      tasks_(async::mainExecutor())
{
    state_->owner = anchor_.handle();
    state_->originalTaints = std::move(taints);
    state_->rows = entries(state_->originalTaints, state_->nextId);
}

TaintEditor::~TaintEditor() = default;

const std::vector<TaintEditor::NodeTaint>& TaintEditor::originalTaints() const { return state_->originalTaints; }
const std::optional<std::string>& TaintEditor::resourceVersion() const { return state_->resourceVersion; }
const std::vector<TaintEditor::Entry>& TaintEditor::rows() const { return state_->rows; }
const WriteOutcome& TaintEditor::outcome() const { return state_->outcome; }

std::vector<TaintEditor::NodeTaint> TaintEditor::desiredTaints() const
{
    return desiredTaints(state_->originalTaints, state_->rows);
}

bool TaintEditor::hasChanges() const { return hasChanges(state_->originalTaints, desiredTaints()); }

std::vector<std::string> TaintEditor::commandLines() const
{
    if (!hasChanges())
        return {};
    return MutationService::taintCommands(nodeName_, state_->originalTaints, desiredTaints());
}

bool TaintEditor::rowsEnabled() const
{
    return state_->resourceVersion && !state_->outcome.isInFlight();
}

bool TaintEditor::canSave() const { return rowsEnabled() && hasChanges(); }

TaintEditor::Entry* TaintEditor::row(std::uint64_t id)
{
    for (auto& entry : state_->rows)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

void TaintEditor::addRow()
{
    state_->rows.push_back(Entry{state_->nextId++, "", "", "NoSchedule", false, false});
    changed();
}

void TaintEditor::setKey(std::uint64_t id, std::string key)
{
    if (Entry* entry = row(id); entry && !entry->existing && entry->key != key) {
        entry->key = std::move(key);
        changed();
    }
}

void TaintEditor::setValue(std::uint64_t id, std::string value)
{
    if (Entry* entry = row(id); entry && entry->value != value) {
        entry->value = std::move(value);
        changed();
    }
}

void TaintEditor::setEffect(std::uint64_t id, std::string effect)
{
    if (Entry* entry = row(id); entry && entry->effect != effect) {
        entry->effect = std::move(effect);
        changed();
    }
}

void TaintEditor::toggleRemoved(std::uint64_t id)
{
    if (Entry* entry = row(id); entry && entry->existing) {
        entry->removed = !entry->removed;
        changed();
    }
}

void TaintEditor::discard(std::uint64_t id)
{
    std::erase_if(state_->rows, [id](const Entry& entry) { return entry.id == id && !entry.existing; });
    changed();
}

void TaintEditor::dismissWarnings()
{
    state_->outcome.dismissWarnings();
    changed();
}

namespace {

asio::awaitable<void> runLoad(std::weak_ptr<TaintEditor::State> weak, client::DynamicClient client, std::string nodeName)
{
    std::optional<client::JSONValue> node;
    std::optional<std::string> failure;
    try {
        node = co_await client.getDecoded<client::JSONValue>(MutationService::nodePath(nodeName));
    } catch (...) {
        failure = writeErrorDescription(std::current_exception());
    }
    auto state = weak.lock();
    if (!state)
        co_return; // the editor closed: the answer is dropped
    if (failure) {
        state->outcome = WriteOutcome::failed(std::move(*failure));
    } else {
        state->originalTaints = MutationService::nodeTaints(*node);
        state->rows = TaintEditor::entries(state->originalTaints, state->nextId);
        const client::JSONValue* version = node->path({"metadata", "resourceVersion"});
        if (version && version->string()) {
            state->resourceVersion = *version->string();
            state->outcome.dismissFailure(); // the warnings of the save before stay
        } else {
            state->resourceVersion.reset();
            state->outcome = WriteOutcome::failed(std::string(TaintEditor::versionUnavailableText));
        }
    }
    if (auto owner = state->owner.lock())
        owner->changed();
    co_return;
}

asio::awaitable<void> runSave(std::weak_ptr<TaintEditor::State> weak, client::DynamicClient client,
                              std::string nodeName, std::vector<MutationService::NodeTaint> desired,
                              std::string resourceVersion)
{
    std::optional<MutationService::Warnings> warnings;
    std::optional<std::string> failure;
    bool conflict = false;
    try {
        warnings = co_await MutationService::setTaints(client, nodeName, desired, resourceVersion);
    } catch (const client::DynamicClientError& error) {
        conflict = error.kind() == client::DynamicClientError::Kind::conflict;
        failure = error.description();
    } catch (...) {
        failure = writeErrorDescription(std::current_exception());
    }
    auto state = weak.lock();
    if (!state)
        co_return;
    auto owner = state->owner.lock();
    if (conflict) {
        state->resourceVersion.reset();
        state->outcome = WriteOutcome::failed(std::string(TaintEditor::conflictText));
    } else if (failure) {
        state->outcome = WriteOutcome::failed(std::move(*failure));
    } else if (warnings->empty()) {
        state->outcome = WriteOutcome::succeeded({});
        if (owner)
            owner->closeRequested();
        co_return;
    } else {
        // Saved: the saved list is the new baseline, and the node's new resourceVersion is read back
        // before another save, which would otherwise be refused as a conflict over our own change.
        state->outcome = WriteOutcome::succeeded(std::move(*warnings));
        state->originalTaints = desired;
        state->rows = TaintEditor::entries(desired, state->nextId);
        state->resourceVersion.reset();
        if (owner) {
            owner->changed();
            owner->load();
        }
        co_return;
    }
    if (owner)
        owner->changed();
    co_return;
}

} // namespace

void TaintEditor::load()
{
    const auto& client = session_->dynamicClient();
    if (!client)
        return;
    state_->resourceVersion.reset();
    changed();
    tasks_.spawn(runLoad(state_, *client, nodeName_), "taint load");
}

void TaintEditor::save()
{
    const auto& client = session_->dynamicClient();
    if (!client || !state_->resourceVersion || !hasChanges())
        return;
    const std::vector<NodeTaint> desired = desiredTaints();
    if (state_->resourceVersion->empty()) {
        state_->resourceVersion.reset();
        state_->outcome = WriteOutcome::failed(std::string(conflictText));
        changed();
        return;
    }
    state_->outcome = WriteOutcome::inFlight();
    changed();
    async::runToCompletion(async::mainExecutor(),
                           runSave(state_, *client, nodeName_, desired, *state_->resourceVersion), "taint save");
}

} // namespace dorvane::writes
