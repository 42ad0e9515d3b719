// The labels and annotations editor of one object: its rows, the changes they make against the maps
// the object had when the editor opened, one merge patch of metadata that sends only those changes,
// the nudge of a controller, and the equivalent kubectl commands.
//
// Main thread only. The originals are frozen at opening, so a key that someone else added meanwhile
// is never sent as a removal. A write under way is not cancelled; its result is dropped once the
// model is gone.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/WriteOutcome.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

class AccessReviewCache;
class ClusterSession;

namespace editing {

class MetadataEditorModel {
public:
    using Map = std::map<std::string, std::string, std::less<>>;
    using Changes = std::map<std::string, std::optional<std::string>>;

    /// The annotation a nudge stamps by default; the stuck-deletion nudge uses the same key.
    static constexpr std::string_view nudgeAnnotationKey = "cleanup.dorvane.dev/poke";
    static constexpr std::string_view noChangesText = "No changes yet";

    struct Entry {
        std::uint64_t id = 0;
        std::string key;
        std::string value;
        bool existing = false; // from the object: its key is fixed, it can be marked removed
        bool removed = false;
        // A Secret's copy of its own data: its value is never shown or edited, only kept or removed.
        bool concealed = false;

        bool operator==(const Entry&) const = default;
    };

    enum class List { labels, annotations };

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The rule of the toolbar button: only a "no" for patch in the object's namespace disables it;
    // cluster-scoped objects are never asked about.
    static std::optional<bool> permission(const AccessReviewCache& access, const client::ResourceKind& kind,
                                          const std::optional<std::string>& namespaceName);
    static std::string buttonHelpText(std::optional<bool> permission, const client::ResourceKind& kind,
                                      const std::optional<std::string>& namespaceName);

    /// One existing entry per pair, sorted by key (code point after canonical composition).
    static std::vector<Entry> entries(const Map& map);
    /// The keys the rows set (with their value) or remove (none): kept rows are those not removed
    /// with a non-empty key; an original key no kept row has is removed; a kept row that differs from
    /// the original sets its key, the last one winning.
    static Changes changes(const std::vector<Entry>& entries, const Map& original);
    /// The object's path, as the YAML tab's; the client's badURL error for a namespace or name that is
    /// not one path segment.
    static std::string objectPath(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                  std::string_view name);

    MetadataEditorModel(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                        std::optional<std::string> namespaceName, std::string name, Map labels, Map annotations,
                        Clock clock = {});
    ~MetadataEditorModel();
    MetadataEditorModel(const MetadataEditorModel&) = delete;
    MetadataEditorModel& operator=(const MetadataEditorModel&) = delete;

    const std::string& name() const;
    const std::optional<std::string>& namespaceName() const;
    const std::vector<Entry>& labels() const;
    const std::vector<Entry>& annotations() const;
    const std::vector<Entry>& list(List which) const;
    const writes::WriteOutcome& outcome() const;
    const std::string& pokeKey() const;

    bool hasChanges() const;
    bool canSave() const;
    bool canNudge() const;
    /// "nudge-" and the whole seconds since 1970, now.
    std::string pokeValue() const;
    /// kubectl patch <singular>/<name> [-n <namespace>] --type merge -p '<json>', every word
    /// shell-quoted where it needs to be.
    std::string patchCommandText() const;
    std::string nudgeCommandText() const;

    /// The new row's id.
    std::uint64_t addEntry(List which);
    void discard(std::uint64_t id);
    void setKey(std::uint64_t id, std::string key);
    void setValue(std::uint64_t id, std::string value);
    void toggleRemoved(std::uint64_t id);
    void setPokeKey(std::string key);
    void dismissWarnings();

    /// Sends the changes as one merge patch; nothing while not connected, unchanged or saving.
    void save();
    /// Stamps pokeKey with pokeValue.
    void nudge();

    /// After any state above changed.
    async::Signal<void()> changed;
    /// A write succeeded without warnings: the form closes.
    async::Signal<void()> finished;

    struct State;

private:
    void send(Changes labels, Changes annotations, bool isNudge);
    Entry* find(std::uint64_t id);

    std::shared_ptr<ClusterSession> session_;
    std::shared_ptr<State> state_; // held weakly by a write under way
    async::OwnerAnchor<MetadataEditorModel> anchor_{*this};
};

} // namespace editing
} // namespace dorvane
