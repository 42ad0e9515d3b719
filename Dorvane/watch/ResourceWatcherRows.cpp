// The row store of a resource watcher: rows (with their order keys) from Table rows, list pages and
// watch events, the change record and the coalesced publication.
#include "Dorvane/watch/ResourceWatcher.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/watch/RowPage.h"
#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/Sleep.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

namespace dorvane::watch {
namespace {

bool isASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Canonically composed, so that code-point order (the byte order of UTF-8) does not depend on how
// the server spelled an accented name. None when the text is already composed.
std::optional<std::string> composed(const std::string& text)
{
    if (isASCII(text))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string out;
    normalized.toUTF8String(out);
    if (out == text)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<RowItem> RowItem::from(TableRow row)
{
    if (!row.object || !row.object->metadata || !row.object->metadata->name)
        return std::nullopt;
    ObjectMeta& meta = *row.object->metadata;
    RowItem item;
    item.id = meta.uid ? *meta.uid : meta.namespaceName.value_or("") + "/" + *meta.name;
    item.name = *meta.name;
    item.namespaceName = meta.namespaceName;
    item.cells = std::move(row.cells);
    item.created = meta.creationTimestamp;
    item.deletionRequested = meta.deletionTimestamp.has_value();
    if (item.namespaceName)
        item.composedNamespace = composed(*item.namespaceName);
    item.composedName = composed(item.name);
    item.metadata = std::move(meta);
    return item;
}


RowPage RowPage::from(KubeTable table)
{
    RowPage page;
    page.columns = std::move(table.columnDefinitions);
    if (table.metadata) {
        page.resourceVersion = std::move(table.metadata->resourceVersion);
        page.continueToken = std::move(table.metadata->continueToken);
    }
    if (table.rows) {
        page.rows.reserve(table.rows->size());
        for (auto& tableRow : *table.rows)
            if (auto item = RowItem::from(std::move(tableRow)))
                page.rows.push_back(std::make_shared<const RowItem>(std::move(*item)));
    }
    return page;
}

RowPage RowPage::fromJSON(const boost::json::value& value)
{
    return from(KubeTable::fromJSON(value));
}

ResourceWatcher::RowEvent ResourceWatcher::RowEvent::from(TableWatchEvent event)
{
    RowEvent out;
    out.kind = event.kind;
    out.status = std::move(event.status);
    if (!event.table)
        return out;
    auto& table = *event.table;
    if (table.metadata && table.metadata->resourceVersion) {
        out.resourceVersion = std::move(table.metadata->resourceVersion);
    } else if (table.rows && !table.rows->empty()) {
        const auto& last = table.rows->back();
        if (last.object && last.object->metadata)
            out.resourceVersion = last.object->metadata->resourceVersion;
    }
    if (table.columnDefinitions && !table.columnDefinitions->empty())
        out.columns = std::move(table.columnDefinitions);
    if (table.rows) {
        out.rows.reserve(table.rows->size());
        for (auto& tableRow : *table.rows)
            if (auto item = RowItem::from(std::move(tableRow)))
                out.rows.push_back(std::make_shared<const RowItem>(std::move(*item)));
    }
    return out;
}

ResourceWatcher::RowEvent ResourceWatcher::RowEvent::decodeLine(std::string_view line)
{
    return from(TableWatchEvent::decodeLine(line));
}

void ResourceWatcher::recordChange(const RowItem* old, const RowItem& now)
{
    if (!old) {
        displayDirty_ = true;
        pendingChanges_[now.id] = RowChangeKind::added;
        return;
    }
    // Metadata alone (labels, annotations, the resource version) is not a displayed change.
    if (old->cells == now.cells && old->deletionRequested == now.deletionRequested && old->name == now.name &&
        old->namespaceName == now.namespaceName && old->created == now.created)
        return;
    displayDirty_ = true;
    auto pending = pendingChanges_.find(now.id);
    if (pending == pendingChanges_.end())
        pendingChanges_.emplace(now.id, RowChangeKind::modified);
    else if (pending->second != RowChangeKind::added)
        pending->second = RowChangeKind::modified;
}

void ResourceWatcher::updateColumns(const std::vector<TableColumnDefinition>& definitions)
{
    if (definitions == columns_)
        return;
    columns_ = definitions;
    ++columnRevision_;
    columnsChanged();
    columnRevisionChanged();
}

void ResourceWatcher::storeRow(Row row)
{
    const std::string& id = row->id;
    Row replaced = byID_.put(row);
    touched_.try_emplace(id, std::move(replaced));
}

void ResourceWatcher::eraseRow(std::string_view id)
{
    Row erased = byID_.take(id);
    if (erased)
        touched_.try_emplace(erased->id, std::move(erased));
}

void ResourceWatcher::applySnapshot(Snapshot snapshot, std::vector<TableColumnDefinition> columns,
                                    std::optional<std::string> resourceVersion)
{
    const bool firstListing = byID_.empty();
    if (!firstListing) {
        for (const auto& [id, row] : snapshot)
            recordChange(byID_.find(id).get(), *row);
        byID_.forEach([&](const Row& row) {
            if (snapshot.count(row->id))
                return;
            displayDirty_ = true;
            auto pending = pendingChanges_.find(row->id);
            if (pending != pendingChanges_.end() && pending->second == RowChangeKind::added)
                pendingChanges_.erase(pending);
            else
                pendingChanges_[row->id] = RowChangeKind::deleted;
        });
    }
    if (!orderDirty_) {
        bool sameOrder = snapshot.size() == byID_.size();
        for (auto it = snapshot.begin(); sameOrder && it != snapshot.end(); ++it) {
            const Row& old = byID_.find(it->first);
            sameOrder = old && old->name == it->second->name && old->namespaceName == it->second->namespaceName;
        }
        orderDirty_ = !sameOrder;
    }
    if (firstListing && !snapshot.empty())
        displayDirty_ = true;
    byID_.clear();
    byID_.reserve(snapshot.size());
    for (auto& entry : snapshot)
        byID_.put(std::move(entry.second));
    async::releaseInBackground(std::move(snapshot)); // its keys
    touched_.clear();
    listed_ = true;
    updateColumns(columns);
    setResourceVersion(std::move(resourceVersion));
    publish();
}

void ResourceWatcher::apply(const RowEvent& event)
{
    if (event.resourceVersion)
        setResourceVersion(event.resourceVersion);
    switch (event.kind) {
    case TableWatchEvent::Kind::added:
    case TableWatchEvent::Kind::modified:
        if (event.columns)
            updateColumns(*event.columns);
        for (const auto& row : event.rows) {
            const RowItem* old = byID_.find(row->id).get();
            if (!old || old->name != row->name || old->namespaceName != row->namespaceName)
                orderDirty_ = true;
            recordChange(old, *row);
            storeRow(row);
        }
        break;
    case TableWatchEvent::Kind::deleted:
        for (const auto& row : event.rows) {
            if (!byID_.contains(row->id))
                continue;
            eraseRow(row->id);
            orderDirty_ = true;
            displayDirty_ = true;
            auto pending = pendingChanges_.find(row->id);
            if (pending != pendingChanges_.end() && pending->second == RowChangeKind::added)
                pendingChanges_.erase(pending);
            else
                pendingChanges_[row->id] = RowChangeKind::deleted;
        }
        break;
    case TableWatchEvent::Kind::bookmark:
        return;
    case TableWatchEvent::Kind::error: {
        const auto& status = event.status;
        std::string message = status && status->message ? *status->message : "watch error";
        if (status && status->code && *status->code == 410)
            throw RelistNeeded(std::move(message));
        const std::uint64_t code = status && status->code && *status->code >= 0 ? std::uint64_t(*status->code) : 0;
        throw client::DynamicClientError::httpStatus(code, std::move(message));
    }
    }
    schedulePublish();
}

void ResourceWatcher::schedulePublish()
{
    if (publishTask_)
        return;
    publishTask_ = tasks_.spawn(publishLater(weak_from_this(), environment_.clock), "watch publication");
    publishTaskChanged();
}

boost::asio::awaitable<void> ResourceWatcher::publishLater(std::weak_ptr<ResourceWatcher> weak, async::Clock clock)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    try {
        co_await clock.sleep(publishDelay);
    } catch (...) {
    }
    if (async::isCancelled(cancellation))
        co_return;
    auto self = weak.lock();
    if (!self)
        co_return;
    self->clearPublishTask();
    self->publish();
}

void ResourceWatcher::publish()
{
    const auto started = environment_.clock.now();
    cancelPublishTask();
    if (builder_.busy()) {
        publishAgain_ = true;
        diagnostics_.publicationTime += environment_.clock.now() - started;
        return;
    }
    Landing landing;
    landing.changes = std::make_shared<std::unordered_map<std::string, RowChangeKind>>(std::move(pendingChanges_));
    pendingChanges_.clear();
    // The order counts as recomputed when the set of rows or a row's place in it changed.
    landing.sorted = std::exchange(orderDirty_, false);
    landing.displayed = std::exchange(displayDirty_, false);

    // A row shows new content when this publication records it as added or modified; a row whose
    // only change is metadata is replaced silently. The work reads only what it holds: the
    // published snapshot, the rows and the change record, all immutable while it runs.
    const auto shownIn = [](std::shared_ptr<const std::unordered_map<std::string, RowChangeKind>> changes) {
        return [changes = std::move(changes)](const Row&, const Row& after) { return changes->count(after->id) > 0; };
    };
    const auto landHere = [weak = weak_from_this()](RowSnapshot::Publication publication, Landing landing) {
        if (auto self = weak.lock())
            self->land(std::move(publication), std::move(landing));
    };
    // A listing costs a sort of the store, a patch a copy of the snapshot's chunk pointers.
    const std::size_t rows = listed_ ? byID_.size() : snapshot_->size();
    landing.offMain = builder_.offMainFor(rows);
    landing.began = started;
    if (listed_) {
        std::vector<Row> all;
        all.reserve(byID_.size());
        byID_.forEach([&](const Row& row) { all.push_back(row); });
        landing.startTime = environment_.clock.now() - started;
        listed_ = false;
        touched_.clear();
        builder_.build(
            rows,
            [base = snapshot_, all = std::move(all), shown = shownIn(landing.changes)]() mutable {
                return base->replaced(std::move(all), shown);
            },
            [landHere, landing](RowSnapshot::Publication publication) mutable {
                landHere(std::move(publication), std::move(landing));
            });
    } else {
        std::vector<RowSnapshot::Touch> touches;
        touches.reserve(touched_.size());
        for (auto& [id, published] : touched_)
            touches.push_back({std::move(published), byID_.find(id)});
        touched_.clear();
        landing.startTime = environment_.clock.now() - started;
        builder_.build(
            rows,
            [base = snapshot_, touches = std::move(touches), shown = shownIn(landing.changes)]() mutable {
                auto publication = base->patched(touches, shown);
                // The rows this publication replaced or removed are freed off the main thread.
                async::releaseInBackground(std::move(touches));
                return publication;
            },
            [landHere, landing](RowSnapshot::Publication publication) mutable {
                landHere(std::move(publication), std::move(landing));
            });
    }
    if (landing.offMain)
        publishTaskChanged();
}

void ResourceWatcher::land(RowSnapshot::Publication publication, Landing landing)
{
    const auto started = environment_.clock.now();
    const bool again = std::exchange(publishAgain_, false);
    // The chunks the new snapshot copied are freed off the main thread with the snapshot it replaces.
    async::releaseInBackground(std::exchange(snapshot_, std::move(publication.snapshot)));
    diff_ = std::move(publication.diff);
    const bool hadChanges = !landing.changes->empty();
    if (hadChanges) {
        const std::int64_t generation = changes_.generation + 1;
        auto lastTouched = std::move(changes_.lastTouched);
        for (const auto& [id, kind] : *landing.changes) {
            if (kind == RowChangeKind::deleted)
                lastTouched.erase(id);
            else
                lastTouched[id] = generation;
        }
        changes_ = ChangeBatch{generation, std::move(*landing.changes), std::move(lastTouched)};
    }
    if (landing.sorted) {
        ++diagnostics_.sorts;
        ++orderRevision_;
    }
    ++storeRevision_;
    if (landing.displayed)
        ++displayRevision_;
    // Observers run once everything is in place, so none sees half a publication.
    if (hadChanges)
        changesChanged();
    if (landing.sorted)
        orderRevisionChanged();
    rowsChanged();
    storeRevisionChanged();
    if (landing.displayed)
        displayRevisionChanged();
    if (landing.offMain && !again)
        publishTaskChanged();

    // On the main thread: what starting the publication took and this landing; at once, all of it.
    const auto landed = environment_.clock.now() - started;
    const auto elapsed = landing.offMain ? landing.startTime + landed : environment_.clock.now() - landing.began;
    ++diagnostics_.publications;
    diagnostics_.publicationTime += elapsed;
    diagnostics_.maximumPublicationTime = std::max(diagnostics_.maximumPublicationTime, elapsed);
    if (again)
        publish();
}

} // namespace dorvane::watch
