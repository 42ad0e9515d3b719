// Pod restart moments per pod UID, folded from successive pod lists of a namespace.
#pragma once

#include "Platform/async/Signal.h"

#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

/// The part of a core v1 pod list the restart history reads.
struct RestartPodsList {
    using Time = std::chrono::system_clock::time_point;

    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::string> uid;
        };
        struct ContainerStatus {
            struct State {
                struct Running {
                    std::optional<Time> startedAt;
                };
                std::optional<Running> running;
            };
            struct LastState {
                struct Terminated {
                    std::optional<Time> startedAt;
                    std::optional<Time> finishedAt;
                };
                std::optional<Terminated> terminated;
            };
            std::optional<std::string> name;
            std::optional<std::int64_t> restartCount;
            std::optional<State> state;
            std::optional<LastState> lastState;
        };
        struct Status {
            std::optional<std::vector<ContainerStatus>> containerStatuses;
            std::optional<std::vector<ContainerStatus>> initContainerStatuses;
        };
        std::optional<Meta> metadata;
        std::optional<Status> status;
    };

    std::vector<Item> items;

    /// Decodes a pod list body. A missing or null "items", a value of the wrong JSON type, or a
    /// date that is not ISO 8601 fails the whole list with client::DecodingError; null is absent.
    static RestartPodsList decode(std::string_view json);
    /// The same from a parsed document, for typed GETs that decode off the main thread.
    static RestartPodsList fromJSON(const boost::json::value& document);
};

/// Main thread only; no I/O. The namespace dashboard feeds it after each poll and reads it back.
class RestartHistoryStore {
public:
    using Time = RestartPodsList::Time;

    /// Stamps older than this before the latest call that lists a pod are dropped.
    static constexpr std::chrono::seconds window{7500};
    /// At most this many stamps for one rise of one container's count: a bogus huge count must
    /// not append billions of stamps and freeze the main thread.
    static constexpr std::uint64_t maxStampsPerRise = 100;

    struct PodRestarts {
        std::string uid;
        std::string name;
        std::vector<Time> dates;
        friend bool operator==(const PodRestarts&, const PodRestarts&) = default;
    };

    RestartHistoryStore() = default;
    RestartHistoryStore(const RestartHistoryStore&) = delete;
    RestartHistoryStore& operator=(const RestartHistoryStore&) = delete;

    /// Folds one snapshot of `namespaceName`'s pods, read at `now`, into the history; records of
    /// that namespace whose pods are not listed are forgotten.
    void record(std::string_view namespaceName, const std::vector<RestartPodsList::Item>& pods, Time now);

    /// The stamps at or after `since` of each pod of the namespace that has any; unordered.
    std::vector<PodRestarts> restarts(std::string_view namespaceName, Time since) const;

    /// Forgets everything; notifies even when already empty.
    void reset();

    /// Emitted on the main thread for every stored or removed record and for every reset.
    async::Signal<void()> changed;

private:
    struct Record {
        std::string namespaceName;
        std::string name;
        std::vector<Time> events; // in the order appended
        std::map<std::string, std::int64_t> countsByContainer;
    };

    std::map<std::string, Record> byUID_;
};

} // namespace dorvane
