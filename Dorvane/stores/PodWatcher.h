// The cluster session's live, typed list of the pods of one namespace: one unpaged LIST, then a
// WATCH from the list's resource version; every failure and every end of the watch leads, after a
// constant pause, to a complete new list.
//
// Main thread only. Observers connect to the `...Changed` signals, emitted on the main thread
// after a value changed. Watch lines change `byName` at once; they are published together, at most
// once per 0.15 s window: `pods` becomes a new immutable snapshot, `diff` says by position what
// changed (applied as RowDiff.h says), and `podsChanged` and `byNameChanged` are emitted once. For
// many pods the snapshot and its diff are built off the main thread and swapped in when ready
// (`hasPendingPublication` is true until then); publications land in order, one at a time.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/watch/HandleIndex.h"
#include "Dorvane/watch/PublicationBuilder.h"
#include "Dorvane/watch/RowDiff.h"
#include "Dorvane/watch/SortedSnapshot.h"
#include "Dorvane/watch/WatchStream.h"
#include "Platform/async/Clock.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/QueueReader.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"
#include "Platform/kube/models/Pod.h"
#include "Platform/kube/models/Status.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dorvane {

// One decoded line of the pod watch. Only the members "type" and "object" are read.
struct PodWatchLine {
    std::string type;                           // exactly as sent
    // For "ADDED", "MODIFIED" and "DELETED": built where the line is decoded, off the main thread.
    std::shared_ptr<const kube::Pod> pod;
    std::optional<kube::Status> status;         // for "ERROR"
    std::optional<std::string> resourceVersion; // the object's metadata.resourceVersion, when a string

    // Throws DecodingError: "type" must be a string and "object" present, and decode as a Pod or
    // a Status where the type asks for one.
    static PodWatchLine decodeLine(std::string_view line);
};

class PodWatcher final {
public:
    using Duration = async::Clock::Duration;
    // Pods are shared, immutable values: `pods` and `byName` hold the same objects.
    using PodHandle = std::shared_ptr<const kube::Pod>;
    struct PodName {
        static std::string_view key(const kube::Pod& pod) { return nameOf(pod); }
    };
    using PodsByName = watch::HandleIndex<kube::Pod, PodName>;
    // Name order: byte order of the names, which is code-point order for the names Kubernetes allows.
    struct PodOrder {
        static bool before(const kube::Pod& a, const kube::Pod& b) { return nameOf(a) < nameOf(b); }
        static const std::string& id(const kube::Pod& pod) { return nameOf(pod); }
    };
    using PodSnapshot = watch::SortedSnapshot<kube::Pod, PodOrder>;

    class State {
    public:
        enum class Case { reconnecting, idle, connecting, watching };
        static State reconnecting(std::string message) { return State(Case::reconnecting, std::move(message)); }
        static State idle() { return State(Case::idle, {}); }
        static State connecting() { return State(Case::connecting, {}); }
        static State watching() { return State(Case::watching, {}); }

        Case kind() const { return case_; }
        // Why the last list or watch failed or ended; empty for the other cases.
        const std::string& message() const { return message_; }
        bool operator==(const State&) const = default;

    private:
        State(Case c, std::string message) : case_(c), message_(std::move(message)) {}
        Case case_;
        std::string message_;
    };

    // Where the loop pauses and how its watch stream runs; tests replace both.
    struct Environment {
        async::Clock clock;
        watch::WatchStreamEnvironment stream;
        // Publications of this many pods and more are built on a strand of `stream`.
        std::size_t backgroundRows = watch::PublicationBuilder::defaultBackgroundRows;
        static const Environment& standard();
    };

    static constexpr Duration retryDelay = std::chrono::seconds(3);
    static constexpr Duration publishDelay = std::chrono::milliseconds(150);
    static constexpr std::string_view listAccept = "application/json";

    // Idle, with no pods, namespace, task or resource version. Runs its loop on the main executor,
    // which must be installed.
    explicit PodWatcher(Environment environment = Environment::standard());
    // Cancels every run it started: none of them touches the watcher afterwards.
    ~PodWatcher();
    PodWatcher(const PodWatcher&) = delete;
    PodWatcher& operator=(const PodWatcher&) = delete;

    // Stops the current run, empties the pods, remembers `namespaceName`, goes `connecting` and
    // starts a new run that lists and watches "/api/v1/namespaces/<namespaceName>/pods" with
    // `client` until it is cancelled. Returns at once; never throws.
    void start(std::string namespaceName, client::DynamicClient client);
    // Cancels the run and goes idle; the pods, their names, the namespace and the resource version stay.
    void stop();
    // The pod stored under exactly `name`; null when there is none.
    PodHandle pod(std::string_view name) const;

    const State& state() const { return state_; }
    // The published pods of `byName` in ascending name order.
    const PodSnapshot& pods() const { return *pods_; }
    const std::shared_ptr<const PodSnapshot>& snapshot() const { return pods_; }
    // What the last change of `pods` changed, from the snapshot before it.
    const watch::RowDiff& diff() const { return diff_; }
    // A publication is due, or being built and not yet swapped in.
    bool hasPendingPublication() const { return publishTask_.has_value() || builder_.busy(); }
    const std::optional<std::string>& namespaceName() const { return namespace_; }
    const PodsByName& byName() const { return byName_; }
    const std::optional<async::OwnedTasks::TaskId>& consumeTask() const { return consumeTask_; }
    const std::optional<std::string>& resourceVersion() const { return resourceVersion_; }
    // True until that run's coroutine has ended, also while a cancelled run is still unwinding.
    bool isRunning(async::OwnedTasks::TaskId run) const { return tasks_.isRunning(run); }

    async::Signal<void()> stateChanged;
    async::Signal<void()> podsChanged;
    async::Signal<void()> namespaceChanged;
    async::Signal<void()> byNameChanged;
    async::Signal<void()> consumeTaskChanged;
    async::Signal<void()> resourceVersionChanged;

    // Notifies only when the state changed; public for the tests of that.
    void setState(State state);

    // The loop's steps, public for tests that drive the store without a server.
    // Replaces the pods by the list's named items; the resource version by the list's.
    void applyList(kube::PodList list);
    // Takes the line's resource version; stores an added or modified pod, removes a deleted one
    // unless the stored pod of that name has another UID, and publishes within the window.
    // Ignores ERROR and other types.
    void apply(PodWatchLine line);
    // Publishes what lines changed since the last publication: at once for few pods, else when its
    // build lands. Lines applied while a build is on its way follow it at once after it lands.
    void publish();
    // The error an ERROR line ends the watch with: HTTP <code>: <message> from its Status, a missing
    // or negative code as 0, a missing message as "Pod watch error".
    static client::DynamicClientError watchError(const std::optional<kube::Status>& status);

private:
    void setConsumeTask(std::optional<async::OwnedTasks::TaskId> task);
    void setNamespace(std::optional<std::string> namespaceName);
    void setResourceVersion(std::optional<std::string> version);
    void cancelConsumeTask();
    void cancelPublishTask();
    // Replaces everything: `byName` by `byName`, `pods` by its pods, with notifications.
    void replaceAll(PodsByName byName);
    void schedulePublish();
    // Swaps a built publication in and notifies; `storeChanged` emits `byNameChanged`.
    void land(PodSnapshot::Publication publication, bool storeChanged);
    static boost::asio::awaitable<void> publishLater(async::WeakOwner<PodWatcher> owner, async::Clock clock);
    static const std::string& nameOf(const kube::Pod& pod);

    // The list-and-watch loop of one run; `addressable` is false for a namespace name that is not
    // one path segment, which fails every list without a request.
    static boost::asio::awaitable<void> consume(async::WeakOwner<PodWatcher> owner, Environment environment,
                                                client::DynamicClient client, std::string path,
                                                bool addressable);

    Environment environment_;
    State state_ = State::idle();
    std::shared_ptr<const PodSnapshot> pods_ = PodSnapshot::none();
    watch::RowDiff diff_;
    std::optional<std::string> namespace_;
    PodsByName byName_;
    std::optional<async::OwnedTasks::TaskId> consumeTask_;
    std::optional<std::string> resourceVersion_;
    // The names lines changed since the last publication, with the pod published for each and the
    // pod stored now (null when there is none).
    std::unordered_map<std::string, PodSnapshot::Touch> touched_;
    std::optional<async::OwnedTasks::TaskId> publishTask_;
    bool publishAgain_ = false; // publish once the build in flight has landed
    watch::PublicationBuilder builder_;
    async::OwnerAnchor<PodWatcher> anchor_{*this};
    async::OwnedTasks tasks_; // last: cancelled first when the watcher goes
};

} // namespace dorvane
