// The row store of a resource watcher: rows from Table rows, listings, watch events, the change
// record and the coalesced publication.
#include "Dorvane/watch/ResourceWatcher.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Platform/async/Sleep.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace dorvane::watch {
namespace {

bool isASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Canonically composed, so that code-point order (the byte order of UTF-8) does not depend on how
// the server spelled an accented name.
std::string canonical(const std::string& text)
{
    if (isASCII(text))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status))
        return text;
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

} // namespace

std::optional<ResourceWatcher::RowItem> ResourceWatcher::RowItem::from(const TableRow& row)
{
    if (!row.object || !row.object->metadata || !row.object->metadata->name)
        return std::nullopt;
    const ObjectMeta& meta = *row.object->metadata;
    RowItem item;
    item.id = meta.uid ? *meta.uid : meta.namespaceName.value_or("") + "/" + *meta.name;
    item.name = *meta.name;
    item.namespaceName = meta.namespaceName;
    item.cells = row.cells;
    item.created = meta.creationTimestamp;
    item.deletionRequested = meta.deletionTimestamp.has_value();
    item.metadata = meta;
    return item;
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

void ResourceWatcher::applySnapshot(Snapshot snapshot, std::vector<TableColumnDefinition> columns,
                                    std::optional<std::string> resourceVersion)
{
    const bool firstListing = byID_.empty();
    if (!firstListing) {
        for (const auto& [id, row] : snapshot) {
            auto old = byID_.find(id);
            recordChange(old == byID_.end() ? nullptr : old->second.get(), *row);
        }
        for (const auto& [id, row] : byID_) {
            if (snapshot.count(id))
                continue;
            displayDirty_ = true;
            auto pending = pendingChanges_.find(id);
            if (pending != pendingChanges_.end() && pending->second == RowChangeKind::added)
                pendingChanges_.erase(pending);
            else
                pendingChanges_[id] = RowChangeKind::deleted;
        }
    }
    if (!orderDirty_) {
        bool sameOrder = snapshot.size() == byID_.size();
        for (auto it = snapshot.begin(); sameOrder && it != snapshot.end(); ++it) {
            auto old = byID_.find(it->first);
            sameOrder = old != byID_.end() && old->second->name == it->second->name &&
                        old->second->namespaceName == it->second->namespaceName;
        }
        orderDirty_ = !sameOrder;
    }
    if (firstListing && !snapshot.empty())
        displayDirty_ = true;
    byID_ = std::move(snapshot);
    updateColumns(columns);
    setResourceVersion(std::move(resourceVersion));
    publish();
}

void ResourceWatcher::apply(const TableWatchEvent& event)
{
    if (event.table) {
        const auto& table = *event.table;
        if (table.metadata && table.metadata->resourceVersion) {
            setResourceVersion(table.metadata->resourceVersion);
        } else if (table.rows && !table.rows->empty()) {
            const auto& last = table.rows->back();
            if (last.object && last.object->metadata && last.object->metadata->resourceVersion)
                setResourceVersion(last.object->metadata->resourceVersion);
        }
    }
    switch (event.kind) {
    case TableWatchEvent::Kind::added:
    case TableWatchEvent::Kind::modified:
        if (!event.table)
            break;
        if (event.table->columnDefinitions && !event.table->columnDefinitions->empty())
            updateColumns(*event.table->columnDefinitions);
        if (event.table->rows) {
            for (const auto& tableRow : *event.table->rows) {
                auto item = RowItem::from(tableRow);
                if (!item)
                    continue;
                auto old = byID_.find(item->id);
                if (old == byID_.end() || old->second->name != item->name ||
                    old->second->namespaceName != item->namespaceName)
                    orderDirty_ = true;
                recordChange(old == byID_.end() ? nullptr : old->second.get(), *item);
                auto id = item->id;
                byID_.insert_or_assign(std::move(id), std::make_shared<const RowItem>(std::move(*item)));
            }
        }
        break;
    case TableWatchEvent::Kind::deleted:
        if (!event.table || !event.table->rows)
            break;
        for (const auto& tableRow : *event.table->rows) {
            auto item = RowItem::from(tableRow);
            if (!item)
                continue;
            if (byID_.erase(item->id) == 0)
                continue;
            orderDirty_ = true;
            displayDirty_ = true;
            auto pending = pendingChanges_.find(item->id);
            if (pending != pendingChanges_.end() && pending->second == RowChangeKind::added)
                pendingChanges_.erase(pending);
            else
                pendingChanges_[item->id] = RowChangeKind::deleted;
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

void ResourceWatcher::sortRows()
{
    struct Key {
        std::string namespaceName;
        std::string name;
        const std::string* id;
    };
    std::vector<Key> keys;
    keys.reserve(byID_.size());
    for (const auto& [id, row] : byID_)
        keys.push_back({canonical(row->namespaceName.value_or("")), canonical(row->name), &id});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (int c = a.namespaceName.compare(b.namespaceName))
            return c < 0;
        if (int c = a.name.compare(b.name))
            return c < 0;
        return *a.id < *b.id;
    });
    sortedIDs_.clear();
    sortedIDs_.reserve(keys.size());
    for (const auto& key : keys)
        sortedIDs_.push_back(*key.id);
}

void ResourceWatcher::publish()
{
    const auto started = environment_.clock.now();
    cancelPublishTask();
    const bool hadChanges = !pendingChanges_.empty();
    if (hadChanges) {
        const std::int64_t generation = changes_.generation + 1;
        auto lastTouched = std::move(changes_.lastTouched);
        for (const auto& [id, kind] : pendingChanges_) {
            if (kind == RowChangeKind::deleted)
                lastTouched.erase(id);
            else
                lastTouched[id] = generation;
        }
        changes_ = ChangeBatch{generation, std::move(pendingChanges_), std::move(lastTouched)};
        pendingChanges_.clear();
    }
    const bool sorted = orderDirty_;
    if (sorted) {
        sortRows();
        ++diagnostics_.sorts;
        ++orderRevision_;
        orderDirty_ = false;
    }
    std::vector<Row> published;
    published.reserve(sortedIDs_.size());
    for (const auto& id : sortedIDs_) {
        auto found = byID_.find(id);
        if (found != byID_.end())
            published.push_back(found->second);
    }
    rows_ = std::move(published);
    ++storeRevision_;
    const bool displayed = displayDirty_;
    if (displayed) {
        ++displayRevision_;
        displayDirty_ = false;
    }
    // Observers run once everything is in place, so none sees half a publication.
    if (hadChanges)
        changesChanged();
    if (sorted)
        orderRevisionChanged();
    rowsChanged();
    storeRevisionChanged();
    if (displayed)
        displayRevisionChanged();

    const auto elapsed = environment_.clock.now() - started;
    ++diagnostics_.publications;
    diagnostics_.publicationTime += elapsed;
    diagnostics_.maximumPublicationTime = std::max(diagnostics_.maximumPublicationTime, elapsed);
}

} // namespace dorvane::watch
