/*
 * Holds the labels and annotations of one object as editable entries and sends their difference
 * from the originals as a patch. Setters find an entry by id, change it and signal changed();
 * rows, previews and save() all read the same entries. save() and nudge() both go through send(),
 * which marks the outcome as in flight and starts runPatch(). That coroutine reports back through
 * the shared State, and only if the model still exists when the server has answered.
 */
#include "Dorvane/yaml/MetadataEditorModel.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/components/LocalizedTextOrder.h"
#include "Dorvane/session/AccessReviewCache.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/yaml/SecretMasking.h"
#include "Dorvane/components/ShellWord.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunToCompletion.h"

#include <algorithm>
#include <atomic>

namespace dorvane::editing {

namespace asio = boost::asio;

// Kept apart from the model so that a running patch can hold it weakly and find out through owner
// whether the model is gone.
struct MetadataEditorModel::State {
    async::WeakOwner<MetadataEditorModel> owner;
    client::ResourceKind kind;
    std::optional<std::string> namespaceName;
    std::string name;
    // The baseline that both change sets are measured against; it is set in the constructor and
    // not written again by the methods here.
    Map originalLabels;
    Map originalAnnotations;
    std::vector<Entry> labels;
    std::vector<Entry> annotations;
    std::string pokeKey{nudgeAnnotationKey};
    writes::WriteOutcome outcome;
    Clock clock;

    Changes labelChanges() const { return changes(labels, originalLabels); }
    Changes annotationChanges() const { return changes(annotations, originalAnnotations); }
    bool hasChanges() const { return !labelChanges().empty() || !annotationChanges().empty(); }
};

namespace {

// Ids are unique across labels and annotations together, which find() and discard() rely on when
// they search both lists.
std::uint64_t nextEntryId()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

std::string kubectlTarget(const MetadataEditorModel::State& s)
{
    // The parts go through shellWord() separately, because the space before -n has to stay a
    // separator.
    std::string text = components::shellWord(s.kind.singular + "/" + s.name);
    if (s.namespaceName)
        text += " -n " + components::shellWord(*s.namespaceName);
    return text;
}

std::optional<MetadataEditorModel::Changes> unlessEmpty(MetadataEditorModel::Changes changes)
{
    return changes.empty() ? std::nullopt : std::optional(std::move(changes));
}

// The parameters are taken by value because the coroutine goes on after send() has returned, when
// references to its locals would dangle.
asio::awaitable<void> runPatch(std::weak_ptr<MetadataEditorModel::State> weak, client::DynamicClient client,
                               client::ResourceKind kind, std::optional<std::string> namespaceName, std::string name,
                               MetadataEditorModel::Changes labels, MetadataEditorModel::Changes annotations,
                               bool isNudge)
{
    // A set value means the patch succeeded, even with no warnings in it; unset means that failure
    // holds the reason.
    std::optional<writes::MutationService::Warnings> warnings;
    std::string failure;
    try {
        warnings = co_await writes::MutationService::patchMetadata(
            std::move(client), std::move(kind), std::move(namespaceName), std::move(name),
            unlessEmpty(std::move(labels)), unlessEmpty(std::move(annotations)));
    } catch (...) {
        failure = client::exceptionText(std::current_exception());
    }
    // The model can be destroyed while the patch is awaited, and then the result is dropped. From
    // here the local pointer keeps State alive to the end.
    auto state = weak.lock();
    if (!state || state->owner.expired())
        co_return;
    MetadataEditorModel& model = *state->owner.lock();
    if (!warnings) {
        state->outcome = writes::WriteOutcome::failed(std::move(failure));
        model.changed();
        co_return;
    }
    state->outcome = writes::WriteOutcome::succeeded(std::move(*warnings));
    // A nudge leaves the user's pending edits open rather than closing over them.
    const bool keepOpen = !state->outcome.warnings().empty() || (isNudge && state->hasChanges());
    model.changed();
    // Listeners of changed() may destroy the model, so the owner is tested again before finished()
    // is called on it.
    if (!keepOpen && !state->owner.expired())
        model.finished();
}

} // namespace

// Without a namespace the cache is not asked and the answer stays unknown, which buttonHelpText()
// words like a permitted edit.
std::optional<bool> MetadataEditorModel::permission(const AccessReviewCache& access, const client::ResourceKind& kind,
                                                    const std::optional<std::string>& namespaceName)
{
    if (!namespaceName)
        return std::nullopt;
    return access.allows("patch", kind, *namespaceName);
}

std::string MetadataEditorModel::buttonHelpText(std::optional<bool> permission, const client::ResourceKind& kind,
                                                const std::optional<std::string>& namespaceName)
{
    // An unknown permission does not compare equal to false, so the refusal is shown only for a
    // definite no.
    if (permission == false && namespaceName)
        return "Your role can't patch " + kind.resource + " in " + *namespaceName;
    return "Edit labels and annotations";
}

// Sorts by the canonical form of the keys but keeps the keys themselves as written. The sort is
// stable, so keys with the same canonical form stay in map order.
std::vector<MetadataEditorModel::Entry> MetadataEditorModel::entries(const Map& map)
{
    std::vector<std::pair<std::string, const Map::value_type*>> sorted;
    for (const auto& pair : map)
        sorted.emplace_back(components::canonicalText(pair.first), &pair);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> out;
    out.reserve(sorted.size());
    for (const auto& [key, pair] : sorted)
        out.push_back(Entry{nextEntryId(), pair->first, pair->second, true, false});
    return out;
}

// A key mapped to nullopt is to be removed, any other is to be set. With originals a=1, b=2, c=3,
// editing b to 9, removing c and adding d=4 gives b=9, c=nullopt, d=4; a is left out.
MetadataEditorModel::Changes MetadataEditorModel::changes(const std::vector<Entry>& entries, const Map& original)
{
    Changes out;
    std::vector<const Entry*> kept;
    for (const Entry& entry : entries) {
        // A new row without a key yet counts as no change, so adding one does not enable Save by
        // itself.
        if (!entry.removed && !entry.key.empty())
            kept.push_back(&entry);
    }
    for (const auto& originalEntry : original) {
        const auto& key = originalEntry.first;
        // Matches by key and not by row: removing a=1 and adding a new row a=2 yields just a=2,
        // and adding a=1 again yields no change.
        const bool stays = std::any_of(kept.begin(), kept.end(), [&](const Entry* e) { return e->key == key; });
        if (!stays)
            out.insert_or_assign(key, std::nullopt);
    }
    for (const Entry* entry : kept) {
        const auto found = original.find(entry->key);
        // If several kept rows share a key, the last one that differs from the original wins.
        if (found == original.end() || found->second != entry->value)
            out.insert_or_assign(entry->key, entry->value);
    }
    return out;
}

std::string MetadataEditorModel::objectPath(const client::ResourceKind& kind,
                                            const std::optional<std::string>& namespaceName, std::string_view name)
{
    return writes::MutationService::objectPath(kind, namespaceName, name);
}

MetadataEditorModel::MetadataEditorModel(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                         std::optional<std::string> namespaceName, std::string name, Map labels,
                                         Map annotations, Clock clock)
    : session_(std::move(session)), state_(std::make_shared<State>())
{
    State& s = *state_;
    s.owner = anchor_.handle();
    s.kind = std::move(kind);
    s.namespaceName = std::move(namespaceName);
    s.name = std::move(name);
    s.labels = entries(labels);
    s.annotations = entries(annotations);
    // For the kinds that are masked, concealed annotations refuse setValue(), but they can still
    // be removed.
    if (SecretMasking::masks(s.kind)) {
        for (Entry& entry : s.annotations)
            entry.concealed = SecretMasking::conceals(entry.key, entry.value);
    }
    // The maps are moved only now, because the entries above were built from them.
    s.originalLabels = std::move(labels);
    s.originalAnnotations = std::move(annotations);
    s.clock = clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
}

MetadataEditorModel::~MetadataEditorModel() = default;

const std::string& MetadataEditorModel::name() const { return state_->name; }
const std::optional<std::string>& MetadataEditorModel::namespaceName() const { return state_->namespaceName; }
const std::vector<MetadataEditorModel::Entry>& MetadataEditorModel::labels() const { return state_->labels; }
const std::vector<MetadataEditorModel::Entry>& MetadataEditorModel::annotations() const { return state_->annotations; }
const std::vector<MetadataEditorModel::Entry>& MetadataEditorModel::list(List which) const
{
    return which == List::labels ? state_->labels : state_->annotations;
}
const writes::WriteOutcome& MetadataEditorModel::outcome() const { return state_->outcome; }
const std::string& MetadataEditorModel::pokeKey() const { return state_->pokeKey; }

bool MetadataEditorModel::hasChanges() const { return state_->hasChanges(); }
bool MetadataEditorModel::canSave() const { return hasChanges() && !state_->outcome.isInFlight(); }
bool MetadataEditorModel::canNudge() const { return !state_->pokeKey.empty() && !state_->outcome.isInFlight(); }

// Whole seconds since the clock's epoch: 1000.9 seconds gives "nudge-1000". The clock is read on
// each call, so the value in the command preview can differ from the one sent later.
std::string MetadataEditorModel::pokeValue() const
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(state_->clock().time_since_epoch()).count();
    return "nudge-" + std::to_string(seconds);
}

// Built from the same change sets that save() sends, so the preview follows each edit.
std::string MetadataEditorModel::patchCommandText() const
{
    const State& s = *state_;
    // Members are written in key order: "annotations" before "labels".
    const std::string json =
        writes::MutationService::metadataPatch(unlessEmpty(s.labelChanges()), unlessEmpty(s.annotationChanges()))
            .serialized();
    return "kubectl patch " + kubectlTarget(s) + " --type merge -p " + components::shellWord(json);
}

std::string MetadataEditorModel::nudgeCommandText() const
{
    // kubectl annotate refuses to change an annotation that already exists unless --overwrite is
    // given, and a repeated nudge sets the same key again.
    return "kubectl annotate " + kubectlTarget(*state_) + " " + components::shellWord(state_->pokeKey + "=" + pokeValue()) +
           " --overwrite";
}

// The pointer leads into one of the vectors, so it must not be kept across addEntry() or
// discard().
MetadataEditorModel::Entry* MetadataEditorModel::find(std::uint64_t id)
{
    for (auto* list : {&state_->labels, &state_->annotations}) {
        for (Entry& entry : *list) {
            if (entry.id == id)
                return &entry;
        }
    }
    return nullptr;
}

// The new row goes to the end, not into sorted place, and is not marked as existing, which is what
// lets setKey() change its key.
std::uint64_t MetadataEditorModel::addEntry(List which)
{
    auto& target = which == List::labels ? state_->labels : state_->annotations;
    target.push_back(Entry{nextEntryId(), {}, {}, false, false});
    changed();
    return target.back().id;
}

void MetadataEditorModel::discard(std::uint64_t id)
{
    auto matches = [id](const Entry& entry) { return entry.id == id; };
    const auto removed = std::erase_if(state_->labels, matches) + std::erase_if(state_->annotations, matches);
    if (removed)
        changed();
}

void MetadataEditorModel::setKey(std::uint64_t id, std::string key)
{
    Entry* entry = find(id);
    // The key of an existing entry is fixed; a rename takes a removal and a new row. An unknown id
    // or an equal key returns without signalling changed().
    if (!entry || entry->existing || entry->key == key)
        return;
    entry->key = std::move(key);
    changed();
}

void MetadataEditorModel::setValue(std::uint64_t id, std::string value)
{
    Entry* entry = find(id);
    if (!entry || entry->removed || entry->concealed || entry->value == value)
        return;
    entry->value = std::move(value);
    changed();
}

void MetadataEditorModel::toggleRemoved(std::uint64_t id)
{
    Entry* entry = find(id);
    if (!entry || !entry->existing)
        return;
    // Only the mark flips while key and value stay, so a second call restores the entry as it was.
    entry->removed = !entry->removed;
    changed();
}

void MetadataEditorModel::setPokeKey(std::string key)
{
    if (state_->pokeKey == key)
        return;
    state_->pokeKey = std::move(key);
    changed();
}

void MetadataEditorModel::dismissWarnings()
{
    if (state_->outcome.dismissWarnings())
        changed();
}

void MetadataEditorModel::save()
{
    // The client is tested here and in nudge() because send() dereferences it unchecked.
    if (!session_->dynamicClient() || !canSave())
        return;
    send(state_->labelChanges(), state_->annotationChanges(), false);
}

void MetadataEditorModel::nudge()
{
    if (!session_->dynamicClient() || !canNudge())
        return;
    // Sends the one annotation and no label changes; pending edits stay in the entries and are not
    // part of this patch.
    send({}, Changes{{state_->pokeKey, pokeValue()}}, true);
}

void MetadataEditorModel::send(Changes labels, Changes annotations, bool isNudge)
{
    State& s = *state_;
    // Set before anything else, since canSave() and canNudge() are false while in flight and so
    // hold back a second patch until this one ends.
    s.outcome = writes::WriteOutcome::inFlight();
    changed();
    async::runToCompletion(async::mainExecutor(),
                           runPatch(state_, *session_->dynamicClient(), s.kind, s.namespaceName, s.name, std::move(labels),
                                    std::move(annotations), isNudge),
                           "metadata patch");
}

} // namespace dorvane::editing
