// The live list behind a related-objects card: the objects of one kind in a namespace (or all),
// narrowed by selectors and an owner UID, taken from the session's shared watchers.
//
// Main thread only. While active the model holds the multiplexer's watcher for its key, and takes
// it again whenever the key, the session's client, its catalogue or the multiplexer's generation
// change, so a reconnect or a rebind never leaves the card on a dead list.
#pragma once

#include "Dorvane/sections/SectionModel.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Dorvane/watch/WatchMultiplexer.h"
#include "Platform/async/Signal.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::sections {

class RelatedObjectsModel {
public:
    static constexpr std::size_t maximumRows = 12;

    struct Row {
        std::string id;
        std::string name;
        std::optional<std::string> namespaceText; // shown only when the card lists all namespaces
        bool deletionRequested = false;
        std::string summary;
        OpenObjectTarget target;
        friend bool operator==(const Row&, const Row&) = default;
    };

    struct Display {
        enum class Content { loading, notServed, message, empty, rows };
        std::string title;
        Content content = Content::loading;
        std::string text; // "Loading…", the not-served text, the watcher's message or the empty text
        std::vector<Row> rows;            // at most maximumRows
        std::optional<std::string> overflow; // "and <n> more — open the <title> table to see all"
        std::size_t count = 0;
        friend bool operator==(const Display&, const Display&) = default;
    };

    static constexpr const char* notServedText = "Not served by this cluster.";

    RelatedObjectsModel(std::shared_ptr<ClusterSession> session, RelatedObjectsBlock block);
    ~RelatedObjectsModel();
    RelatedObjectsModel(const RelatedObjectsModel&) = delete;
    RelatedObjectsModel& operator=(const RelatedObjectsModel&) = delete;

    /// On screen: holds a watcher; off screen: lets go of it.
    void setActive(bool active);
    /// New inputs; a changed kind, namespace or selector swaps the watcher, the rest only redraws.
    void setBlock(RelatedObjectsBlock block);
    const RelatedObjectsBlock& block() const { return block_; }
    const Display& display() const { return display_; }
    const std::shared_ptr<watch::ResourceWatcher>& watcher() const { return lease_.get(); }
    void open(const Row& row) const;

    /// "<kind id>|<namespace or *>|<label selector>|<field selector>".
    static std::string taskID(const RelatedObjectsBlock& block);
    /// What the card shows for the watcher's state and rows (none held: loading, or not served).
    static Display project(const RelatedObjectsBlock& block, const watch::ResourceWatcher* watcher, bool notServed);
    /// The first three default columns but the name, rendered and joined with " · ".
    static std::string rowSummary(const std::vector<watch::TableColumnDefinition>& columns, const watch::RowItem& row);

    async::Signal<void()> changed;

private:
    void follow();
    void subscribe();
    void refresh();

    std::shared_ptr<ClusterSession> session_;
    RelatedObjectsBlock block_;
    bool active_ = false;
    std::optional<std::string> subscriptionKey_;
    bool notServed_ = false;
    watch::WatchMultiplexer::Lease lease_;
    Display display_;
    std::vector<boost::signals2::scoped_connection> sessionConnections_;
    std::vector<boost::signals2::scoped_connection> watcherConnections_;
};

} // namespace dorvane::sections
