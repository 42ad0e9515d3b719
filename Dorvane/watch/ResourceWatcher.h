// One live, ordered list of the objects of one resource kind, kept current by a paged Table LIST and
// a resumable WATCH, with its rows published in coalesced batches and revision counters.
//
// Main thread only. Create it with `create`; the multiplexer starts, shares and stops watchers.
// Observers connect to the `...Changed` signals, emitted on the main thread when a value changes
// (`rowsChanged` and `changesChanged` on every assignment). A view that looks rows up with `row`
// observes `storeRevisionChanged`.
//
// Each change of the published rows (a publication, or `start` emptying them) replaces `snapshot`,
// an immutable snapshot of the rows in display order, sets `diff`, the ordered diff from the
// snapshot before it (applied as RowDiff.h says), and then emits `rowsChanged` once. A model that
// shows the snapshot as it is follows with the smallest change instead of a reset; the tables show
// a projection of it and follow that projection's own diff. Watch rows
// are built with their order keys on the watch stream's reader, off the main thread, where the
// events that come while a publication is due also wait, joined, until it takes them; the order is
// kept by patching the previous snapshot where rows changed. For a large store the new snapshot
// and its diff are built on a strand of their own (a `PublicationBuilder`) and swapped in on the
// main thread when ready: `publish` then starts the publication, which lands later, in order, each
// diff from the snapshot published just before it.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/HandleIndex.h"
#include "Dorvane/watch/PublicationBuilder.h"
#include "Dorvane/watch/RowDiff.h"
#include "Dorvane/watch/RowItem.h"
#include "Dorvane/watch/WatchClient.h"
#include "Dorvane/watch/WatchStream.h"
#include "Dorvane/watch/WatchTable.h"
#include "Platform/async/Backoff.h"
#include "Platform/async/Clock.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dorvane::watch {

class ResourceWatcher final : public std::enable_shared_from_this<ResourceWatcher> {
public:
    using Duration = async::Clock::Duration;

    class State {
    public:
        enum class Case { reconnecting, failed, gone, idle, connecting, watching };
        static State reconnecting(std::string message) { return State(Case::reconnecting, std::move(message)); }
        static State failed(std::string message) { return State(Case::failed, std::move(message)); }
        static State gone(std::string message) { return State(Case::gone, std::move(message)); }
        static State idle() { return State(Case::idle, {}); }
        static State connecting() { return State(Case::connecting, {}); }
        static State watching() { return State(Case::watching, {}); }

        Case kind() const { return case_; }
        // The text of reconnecting, failed and gone; empty otherwise.
        const std::string& message() const { return message_; }
        bool operator==(const State&) const = default;

    private:
        State(Case c, std::string message) : case_(c), message_(std::move(message)) {}
        Case case_;
        std::string message_;
    };

    using RowItem = watch::RowItem;
    using Row = watch::Row;
    using RowOrder = watch::RowOrder;
    using RowSnapshot = watch::RowSnapshot;

    // One watch event with its rows built, as the watch stream's reader hands it over.
    struct RowEvent {
        TableWatchEvent::Kind kind = TableWatchEvent::Kind::added;
        std::vector<Row> rows; // the event's rows that have a name
        std::optional<std::vector<TableColumnDefinition>> columns; // present and not empty
        std::optional<std::string> resourceVersion; // of the table's list metadata, else its last row
        std::optional<kube::Status> status; // of an ERROR event

        static RowEvent from(TableWatchEvent event);
        // One watch line; throws DecodingError.
        static RowEvent decodeLine(std::string_view line);
    };

    enum class RowChangeKind { added, modified, deleted };

    struct ChangeBatch {
        std::int64_t generation = 0;
        std::unordered_map<std::string, RowChangeKind> kinds;
        std::unordered_map<std::string, std::int64_t> lastTouched;
    };

    struct Diagnostics {
        std::int64_t sorts = 0;
        std::int64_t publications = 0;
        // Main-thread time only: starting each publication and swapping its result in.
        Duration publicationTime{};
        Duration maximumPublicationTime{};
    };

    // The server says the watched resource version has expired: list again.
    class RelistNeeded : public std::runtime_error {
    public:
        explicit RelistNeeded(std::string message) : std::runtime_error(message), message_(std::move(message)) {}
        const std::string& message() const { return message_; }

    private:
        std::string message_;
    };

    struct Environment {
        async::Clock clock;
        WatchStreamEnvironment stream;
        // Publications of stores this large are built off the main thread, on a strand of `stream`.
        std::size_t backgroundRows = PublicationBuilder::defaultBackgroundRows;
        static const Environment& standard();
    };

    static constexpr Duration publishDelay = std::chrono::milliseconds(150);
    // The watch events one coalescing window joins off the main thread before the watch waits.
    static constexpr std::size_t joinedEvents = 20000;
    static constexpr Duration continuityPause = std::chrono::milliseconds(500);
    // Failed turns back off from 0.5 s to 30 s, so that a failing server is asked far less often,
    // with up to 0.25 s of jitter so that the watchers of many panes do not retry in step.
    static constexpr async::Backoff::Policy backoffPolicy{std::chrono::milliseconds(500), std::chrono::seconds(30),
                                                          std::chrono::milliseconds(250)};
    // A watch that delivered an event, or stayed open this long, was healthy: the failure count
    // starts again. A watch refused or cut at once keeps counting, so its retries back off.
    static constexpr Duration healthyWatchDuration = std::chrono::seconds(10);
    static constexpr const char* tableAccept = "application/json;as=Table;v=v1;g=meta.k8s.io";

    // Tasks run on the installed main executor.
    static std::shared_ptr<ResourceWatcher> create(const Environment& environment = Environment::standard());
    ~ResourceWatcher();
    ResourceWatcher(const ResourceWatcher&) = delete;
    ResourceWatcher& operator=(const ResourceWatcher&) = delete;

    void start(std::shared_ptr<WatchClient> client, client::ResourceKind kind, std::optional<std::string> namespaceName,
               std::optional<std::string> labelSelector, std::optional<std::string> fieldSelector);
    // Ends the loop and any pending publication; the rows stay.
    void stop();
    // The stored row, possibly newer than the published one.
    Row row(const std::string& id) const;

    const State& state() const { return state_; }
    const std::vector<TableColumnDefinition>& columns() const { return columns_; }
    // The published rows in display order.
    const RowSnapshot& rows() const { return *snapshot_; }
    const std::shared_ptr<const RowSnapshot>& snapshot() const { return snapshot_; }
    // What the last publication (or `start`) changed in `rows`, from the snapshot before it.
    const RowDiff& diff() const { return diff_; }
    const ChangeBatch& changes() const { return *changes_; }
    std::int64_t storeRevision() const { return storeRevision_; }
    std::int64_t displayRevision() const { return displayRevision_; }
    std::int64_t orderRevision() const { return orderRevision_; }
    std::int64_t columnRevision() const { return columnRevision_; }
    std::int64_t runGeneration() const { return runGeneration_; }
    const Diagnostics& diagnostics() const { return diagnostics_; }
    const std::optional<client::ResourceKind>& kind() const { return kind_; }
    const std::optional<std::string>& namespaceName() const { return namespace_; }
    const std::optional<std::string>& resourceVersion() const { return resourceVersion_; }
    const std::optional<std::string>& labelSelector() const { return labelSelector_; }
    const std::optional<std::string>& fieldSelector() const { return fieldSelector_; }
    bool hasRunTask() const { return runTask_.has_value(); }
    bool isRunning() const { return runTask_ && tasks_.isRunning(*runTask_); }
    // A publication is due, or being built and not yet swapped in.
    bool hasPendingPublication() const { return publishTask_.has_value() || gathering_ || builder_.busy(); }

    async::Signal<void()> stateChanged;
    async::Signal<void()> columnsChanged;
    async::Signal<void()> rowsChanged;
    async::Signal<void()> changesChanged;
    async::Signal<void()> storeRevisionChanged;
    async::Signal<void()> displayRevisionChanged;
    async::Signal<void()> orderRevisionChanged;
    async::Signal<void()> columnRevisionChanged;
    async::Signal<void()> runGenerationChanged;
    async::Signal<void()> kindChanged;
    async::Signal<void()> namespaceChanged;
    async::Signal<void()> resourceVersionChanged;
    async::Signal<void()> labelSelectorChanged;
    async::Signal<void()> fieldSelectorChanged;
    async::Signal<void()> runTaskChanged;
    async::Signal<void()> publishTaskChanged;

    // The row store, for the list-and-watch loop and for tests that drive it without a server: rows
    // by id, the key each row holds.
    struct RowID {
        static std::string_view key(const RowItem& row) { return row.id; }
    };
    using Store = HandleIndex<RowItem, RowID>;
    // A whole listing: its rows by id, and in the order they came, which is already the display
    // order when the server lists in key order, so that its publication sorts nothing. A row
    // listed twice keeps its last version.
    struct Snapshot {
        Store byID;
        std::vector<Row> arrived; // every row put, in order
        bool repeated = false;    // an id came twice: `arrived` holds a replaced row

        void put(Row row);
    };
    void applySnapshot(Snapshot snapshot, std::vector<TableColumnDefinition> columns,
                       std::optional<std::string> resourceVersion);
    // Applies one event now and publishes within the coalescing window; throws RelistNeeded or an
    // HTTP status error for an ERROR event.
    void apply(const RowEvent& event);
    void apply(TableWatchEvent event) { apply(RowEvent::from(std::move(event))); }
    // Publishes what changed since the last publication: at once for a small store, else when its
    // build lands (`hasPendingPublication` is false again). While a build is on its way, the
    // changes made since wait for it and follow at once after.
    void publish();

private:
    struct PassKey {};

public:
    ResourceWatcher(PassKey, const Environment& environment);

private:
    void updateColumns(const std::vector<TableColumnDefinition>& definitions);
    // `apply` without the publication; true when the event is one to publish. Throws as `apply`.
    bool store(const RowEvent& event);
    void schedulePublish();
    // What a publication decided when it started, for the moment it lands.
    struct Landing {
        bool sorted = false;
        bool displayed = false;
        bool offMain = false;
        async::Clock::TimePoint began{};
        Duration startTime{}; // main-thread time of starting it
    };
    // The change batches a build reads and fills: the published one, and the one published before
    // it (null when there is none to reuse), held by nothing else, which the build brings up to
    // date and fills with the new changes, so that the main thread never walks `lastTouched`.
    struct ChangeRecord {
        std::shared_ptr<const ChangeBatch> published;
        std::shared_ptr<ChangeBatch> spare;
    };
    // A publication with the change batch its edits make, built together.
    struct Built {
        RowSnapshot::Publication publication;
        std::shared_ptr<ChangeBatch> changes; // null when the edits changed nothing
        std::shared_ptr<ChangeBatch> spare;   // the record's spare, untouched, when they did not
        bool displayed = false;               // an edit changed what a stored row shows
    };
    // Folds `edits` into one change per id and patches `base` with them, or, given the whole store
    // as `listing`, compares it with `base` as a whole. Reads only what it is given.
    static Built build(const RowSnapshot& base, const std::vector<RowSnapshot::Touch>& edits,
                       std::optional<std::vector<Row>> listing, ChangeRecord record);
    void land(Built built, Landing landing);
    void setState(State state);
    void setGathering(bool gathering);
    void setResourceVersion(std::optional<std::string> version);
    void clearRunTask();
    void clearPublishTask();
    bool sendsSelectors() const;
    void addSelectors(Query& query) const;
    void loseContinuity(const std::string& description);

    static boost::asio::awaitable<void> run(async::WeakOwner<ResourceWatcher> weak, std::shared_ptr<WatchClient> client,
                                            std::string path);
    static boost::asio::awaitable<void> listSnapshot(async::WeakOwner<ResourceWatcher> weak,
                                                     std::shared_ptr<WatchClient> client, std::string path);
    // Sets `deliveredEvent` once the watch has handed over an event.
    static boost::asio::awaitable<void> watch(async::WeakOwner<ResourceWatcher> weak,
                                              std::shared_ptr<WatchClient> client, std::string path,
                                              bool* deliveredEvent);
    static boost::asio::awaitable<void> publishLater(async::WeakOwner<ResourceWatcher> weak, async::Clock clock);
    class Gathering;
    void cancelRunTask();
    void cancelPublishTask();

    Environment environment_;
    State state_ = State::idle();
    std::vector<TableColumnDefinition> columns_;
    std::shared_ptr<const RowSnapshot> snapshot_ = RowSnapshot::none();
    RowDiff diff_;
    std::shared_ptr<const ChangeBatch> changes_ = std::make_shared<ChangeBatch>();
    // The batch published before `changes_`, for the next build; null while a build holds it, after
    // a build was dropped with it, or after a restart.
    std::shared_ptr<ChangeBatch> spareChanges_;
    std::int64_t storeRevision_ = 0;
    std::int64_t displayRevision_ = 0;
    std::int64_t orderRevision_ = 0;
    std::int64_t columnRevision_ = 0;
    std::int64_t runGeneration_ = 0;
    Diagnostics diagnostics_;
    std::optional<client::ResourceKind> kind_;
    std::optional<std::string> namespace_;
    Store byID_;
    // Every change of `byID_` since the last publication, in order: the row it replaced (null for
    // an addition) and the row it stored (null for a removal). The main thread only appends; the
    // build folds them into the change record and the patch of the published snapshot.
    std::vector<RowSnapshot::Touch> edits_;
    bool listed_ = false; // a listing replaced the store since the last publication
    // That listing's rows in the order they came, while they are exactly the store's rows.
    std::optional<std::vector<Row>> listedOrder_;
    bool orderDirty_ = true;
    bool displayDirty_ = true;
    std::optional<std::string> resourceVersion_;
    std::optional<async::OwnedTasks::TaskId> runTask_;
    std::optional<async::OwnedTasks::TaskId> publishTask_;
    // The watch loop publishes what it applied at the end of the coalescing window, with the lines
    // that came meanwhile, instead of the publication task.
    bool gathering_ = false;
    std::optional<std::string> labelSelector_;
    std::optional<std::string> fieldSelector_;
    bool publishAgain_ = false; // publish once the build in flight has landed
    PublicationBuilder builder_;
    async::OwnedTasks tasks_; // last: cancelled first when the watcher goes
};

} // namespace dorvane::watch
