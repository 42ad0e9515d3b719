#include "Dorvane/sections/RelatedObjectsModel.h"

#include "Dorvane/components/PollTaskKey.h"
#include "Dorvane/components/UnicodeText.h"
#include "Dorvane/session/ClusterSession.h"

namespace dorvane::sections {

RelatedObjectsModel::RelatedObjectsModel(std::shared_ptr<ClusterSession> session, RelatedObjectsBlock block)
    : session_(std::move(session)), block_(std::move(block))
{
    sessionConnections_.emplace_back(session_->dynamicClientChanged.connect([this] { follow(); }));
    sessionConnections_.emplace_back(session_->catalogChanged.connect([this] { follow(); }));
    sessionConnections_.emplace_back(session_->discoveryCompleteChanged.connect([this] { follow(); }));
    sessionConnections_.emplace_back(session_->watchMultiplexer().generationChanged.connect([this] { follow(); }));
    refresh();
}

RelatedObjectsModel::~RelatedObjectsModel() = default;

void RelatedObjectsModel::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    follow();
}

void RelatedObjectsModel::setBlock(RelatedObjectsBlock block)
{
    if (block == block_)
        return;
    block_ = std::move(block);
    follow();
    refresh();
}

void RelatedObjectsModel::open(const Row& row) const
{
    session_->openObject(row.target.kindID, row.target.namespaceName, row.target.rowID, row.target.name);
}

std::string RelatedObjectsModel::taskID(const RelatedObjectsBlock& block)
{
    return block.kindID + "|" + block.namespaceName.value_or("*") + "|" + block.labelSelector.value_or("") + "|" +
           block.fieldSelector.value_or("");
}

// The watch is renewed when the list's key changes and also when the connection behind it does: a
// new client, a catalogue that now serves the kind, or a multiplexer reset at a rebind.
void RelatedObjectsModel::follow()
{
    std::optional<std::string> key;
    if (active_) {
        const bool served = session_->kind(block_.kindID).has_value();
        key = taskID(block_) + "|" + std::to_string(session_->watchMultiplexer().generation()) + "|" +
              components::PollTaskKey::clientIdentity(session_->dynamicClient()) + "|" + (served ? "served" : "-");
    }
    if (key == subscriptionKey_) {
        refresh();
        return;
    }
    subscriptionKey_ = key;
    subscribe();
}

void RelatedObjectsModel::subscribe()
{
    watcherConnections_.clear();
    lease_.reset();
    notServed_ = false;
    if (active_ && session_->dynamicClient() && session_->watchClient()) {
        if (const auto kind = session_->kind(block_.kindID)) {
            lease_ = session_->watchMultiplexer().acquire(*kind, block_.namespaceName, block_.labelSelector,
                                                          block_.fieldSelector, session_->watchClient());
            if (const auto& watcher = lease_.get()) {
                watcherConnections_.emplace_back(watcher->stateChanged.connect([this] { refresh(); }));
                watcherConnections_.emplace_back(watcher->rowsChanged.connect([this] { refresh(); }));
                watcherConnections_.emplace_back(watcher->columnsChanged.connect([this] { refresh(); }));
            }
        } else {
            // Only once discovery has finished is a missing kind really not served.
            notServed_ = session_->discoveryComplete();
        }
    }
    refresh();
}

void RelatedObjectsModel::refresh()
{
    Display next = project(block_, lease_.get().get(), notServed_);
    if (next == display_)
        return;
    display_ = std::move(next);
    changed();
}

RelatedObjectsModel::Display RelatedObjectsModel::project(const RelatedObjectsBlock& block,
                                                          const watch::ResourceWatcher* watcher, bool notServed)
{
    Display display;
    display.title = block.title;
    std::vector<const watch::RowItem*> visible;
    if (watcher) {
        for (const auto& row : watcher->rows()) {
            if (block.ownerUID) {
                if (!row->metadata)
                    continue;
                bool owned = false;
                for (const auto& owner : row->metadata->ownerReferences)
                    owned = owned || owner.uid == *block.ownerUID;
                if (!owned)
                    continue;
            }
            visible.push_back(row.get());
        }
    }
    display.count = visible.size();
    if (display.count > 0)
        display.title += " \u00b7 " + std::to_string(display.count);

    using State = watch::ResourceWatcher::State::Case;
    if (!watcher) {
        display.content = notServed ? Display::Content::notServed : Display::Content::loading;
        display.text = notServed ? notServedText : "Loading\u2026";
        return display;
    }
    switch (watcher->state().kind()) {
    case State::idle:
    case State::connecting:
        display.content = Display::Content::loading;
        display.text = "Loading\u2026";
        return display;
    case State::failed:
    case State::gone:
        display.content = Display::Content::message;
        display.text = watcher->state().message();
        return display;
    case State::reconnecting:
    case State::watching:
        break;
    }
    if (visible.empty()) {
        display.content = Display::Content::empty;
        display.text = block.emptyText;
        return display;
    }
    display.content = Display::Content::rows;
    for (std::size_t i = 0; i < visible.size() && i < maximumRows; ++i) {
        const auto& row = *visible[i];
        Row shown;
        shown.id = row.id;
        shown.name = row.name;
        if (!block.namespaceName && row.namespaceName)
            shown.namespaceText = row.namespaceName;
        shown.deletionRequested = row.deletionRequested;
        shown.summary = rowSummary(watcher->columns(), row);
        shown.target = {block.kindID, row.namespaceName, row.id, row.name};
        display.rows.push_back(std::move(shown));
    }
    if (visible.size() > maximumRows)
        display.overflow = "and " + std::to_string(visible.size() - maximumRows) + " more \u2014 open the " +
                           components::lowercased(block.title) + " table to see all";
    return display;
}

std::string RelatedObjectsModel::rowSummary(const std::vector<watch::TableColumnDefinition>& columns,
                                            const watch::RowItem& row)
{
    std::string summary;
    std::size_t taken = 0;
    for (std::size_t index = 0; index < columns.size() && taken < 3; ++index) {
        const auto& column = columns[index];
        // The name is the link already, and wide columns stay in the table.
        if ((column.priority && *column.priority > 0) || column.format == "name")
            continue;
        ++taken;
        if (index >= row.cells.size())
            continue;
        const std::string text = row.cells[index].displayText();
        if (text.empty())
            continue;
        if (!summary.empty())
            summary += " \u00b7 ";
        summary += text;
    }
    return summary;
}

} // namespace dorvane::sections
