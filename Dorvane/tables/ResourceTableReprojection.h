// When the resource table projects its rows again, and with which metric samples: the decisions
// its view forwards each change to, so that the view only runs the projection it is told to.
//
// Main thread only.
#pragma once

#include "Dorvane/tables/ResourceTableState.h"

#include <cstdint>
#include <optional>

namespace dorvane::tables {

class ResourceTableReprojection {
public:
    enum class Change {
        tableState,   // filter, sort, wide or metrics switch, kind, columns, scope
        watcher,      // the rows of a new main watcher (or none), once its inputs are read
        watcherStore, // the watcher's store moved
        podSamples,   // the metrics store's pod samples
        nodeSamples,  // the metrics store's node samples
    };
    enum class Samples { none, pods, nodes };
    struct Request {
        // Names the watcher's rows as a source: a new watcher counts anew, even at an old address.
        std::uint64_t watcherSerial = 0;
        // The samples the projection orders by; none unless a metric leads the sort.
        Samples samples = Samples::none;
        bool operator==(const Request&) const = default;
    };

    // `state` must outlive this.
    explicit ResourceTableReprojection(const ResourceTableState& state) : state_(state) {}

    // The session's main watcher was replaced: every projection from now on names another source.
    // Called before the table reads the new watcher's inputs, which may project at once.
    void watcherReplaced() { ++watcherSerial_; }
    // The projection to ask for after `change`; none while the rows read as they did. New samples
    // count only for a metric sort that reads them; every other change projects.
    std::optional<Request> after(Change change) const;
    // The samples the cells show: the nodes' on the nodes table, the pods' otherwise.
    Samples shownSamples() const;

private:
    Samples sortSamples() const;

    const ResourceTableState& state_;
    std::uint64_t watcherSerial_ = 0;
};

} // namespace dorvane::tables
