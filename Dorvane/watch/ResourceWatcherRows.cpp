// The row store of a resource watcher: rows (with their order keys) from Table rows, list pages and
// watch events, the change record and the coalesced publication.
#include "Dorvane/watch/ResourceWatcher.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/watch/RowID.h"
#include "Dorvane/watch/RowPage.h"
#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Each id's latest generation: its change in `kinds`, made in `generation`, unless it went.
void stamp(std::unordered_map<std::string, std::int64_t>& lastTouched,
           const std::unordered_map<std::string, ResourceWatcher::RowChangeKind>& kinds, std::int64_t generation)
{
    for (const auto& [id, kind] : kinds) {
        if (kind == ResourceWatcher::RowChangeKind::deleted)
            lastTouched.erase(id);
        else
            lastTouched.insert_or_assign(id, generation);
    }
}

// Metadata alone (labels, annotations, the resource version) is not a displayed change.
bool showsNewContent(const RowItem& old, const RowItem& now)
{
    return old.cells != now.cells || old.deletionRequested != now.deletionRequested || old.name != now.name ||
           old.namespaceName != now.namespaceName || old.created != now.created;
}

} // namespace

std::optional<RowItem> RowItem::from(TableRow row)
{
    if (!row.object || !row.object->metadata || !row.object->metadata->name)
        return std::nullopt;
    RowItem item;
    item.cells = std::move(row.cells);
    item.metadata = std::move(row.object->metadata);
    item.keyFromMetadata();
    return item;
}

bool RowItem::keyFromMetadata()
{
    if (!metadata || !metadata->name)
        return false;
    const ObjectMeta& meta = *metadata;
    id = rowID(meta);
    name = *meta.name;
    namespaceName = meta.namespaceName;
    created = meta.creationTimestamp;
    deletionRequested = meta.deletionTimestamp.has_value();
    if (namespaceName)
        composedNamespace = composed(*namespaceName);
    composedName = composed(name);
    return true;
}


namespace {

// The first eight bytes of a key, as a number that orders as the bytes do (zeros past the end).
std::uint64_t leadingBytes(std::string_view key, std::size_t from = 0)
{
    unsigned char bytes[8] = {};
    if (from < key.size())
        std::memcpy(bytes, key.data() + from, std::min<std::size_t>(8, key.size() - from));
    std::uint64_t value = 0;
    for (unsigned char byte : bytes)
        value = value << 8 | byte;
    return value;
}

// A row's place in the sort: its keys' first bytes side by side, and where the row is.
struct SortEntry {
    std::uint64_t space;
    std::uint64_t name[2];
    std::uint32_t spaceLength;
    std::uint32_t index;
};

} // namespace

void RowOrder::sort(std::vector<Row>& rows)
{
    if (rows.size() > std::numeric_limits<std::uint32_t>::max()) {
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return before(*a, *b); });
        return;
    }
    std::vector<SortEntry> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view space = rows[i]->namespaceKey(), name = rows[i]->nameKey();
        entries[i] = {leadingBytes(space),
                      {leadingBytes(name), leadingBytes(name, 8)},
                      std::uint32_t(std::min<std::size_t>(space.size(), 9)),
                      std::uint32_t(i)};
    }
    // Leading bytes that differ decide as the whole keys do. Equal ones decide nothing, except
    // that namespaces of at most eight bytes and of one length are then the same namespace.
    std::sort(entries.begin(), entries.end(), [&rows](const SortEntry& a, const SortEntry& b) {
        if (a.space != b.space)
            return a.space < b.space;
        if (a.spaceLength == b.spaceLength && a.spaceLength <= 8) {
            if (a.name[0] != b.name[0])
                return a.name[0] < b.name[0];
            if (a.name[1] != b.name[1])
                return a.name[1] < b.name[1];
        }
        return before(*rows[a.index], *rows[b.index]);
    });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (const SortEntry& entry : entries)
        sorted.push_back(std::move(rows[entry.index]));
    rows = std::move(sorted);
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

void ResourceWatcher::updateColumns(const std::vector<TableColumnDefinition>& definitions)
{
    if (definitions == columns_)
        return;
    columns_ = definitions;
    ++columnRevision_;
    columnsChanged();
    columnRevisionChanged();
}

ResourceWatcher::Built ResourceWatcher::build(const RowSnapshot& base, const std::vector<RowSnapshot::Touch>& edits,
                                              std::optional<std::vector<Row>> listing, ChangeRecord record)
{
    // Per id: the row `base` holds (what its first edit replaced), the row its last edit stored,
    // and the change its edits add up to.
    struct Net {
        Row before;
        Row after;
        std::optional<RowChangeKind> kind;
    };
    std::unordered_map<std::string_view, Net> byID; // keyed by ids of rows `edits` holds
    byID.reserve(edits.size());
    Built built;
    for (const auto& edit : edits) {
        const Row& either = edit.after ? edit.after : edit.before;
        Net& net = byID.try_emplace(either->id, Net{edit.before, nullptr, std::nullopt}).first->second;
        net.after = edit.after;
        if (!edit.after) {
            built.displayed = true;
            // Added and removed within one window: no change at all.
            net.kind = net.kind == RowChangeKind::added ? std::nullopt : std::optional(RowChangeKind::deleted);
        } else if (!edit.before) {
            built.displayed = true;
            net.kind = RowChangeKind::added;
        } else if (showsNewContent(*edit.before, *edit.after)) {
            built.displayed = true;
            if (net.kind != RowChangeKind::added)
                net.kind = RowChangeKind::modified;
        }
    }
    std::unordered_map<std::string, RowChangeKind> kinds;
    std::vector<RowSnapshot::Touch> touches;
    if (!listing)
        touches.reserve(byID.size());
    kinds.reserve(byID.size());
    for (auto& [id, net] : byID) {
        if (net.kind)
            kinds.emplace(id, *net.kind);
        if (!listing)
            touches.push_back({std::move(net.before), std::move(net.after)});
    }
    // A replaced row shows new content when this publication records it as added or modified; a
    // row whose only change is metadata is replaced silently.
    const auto shown = [&](const Row&, const Row& after) { return kinds.count(after->id) > 0; };
    built.publication = listing ? base.replaced(std::move(*listing), shown) : base.patched(touches, shown);

    const ChangeBatch& published = *record.published;
    if (kinds.empty()) {
        built.spare = std::move(record.spare);
        return built;
    }
    auto next = std::move(record.spare);
    if (next) {
        // The spare is the batch `published` was made from: it lacks only that batch's changes.
        stamp(next->lastTouched, published.kinds, published.generation);
        async::releaseInBackground(std::exchange(next->kinds, std::move(kinds)));
    } else {
        next = std::make_shared<ChangeBatch>(ChangeBatch{0, std::move(kinds), published.lastTouched});
    }
    next->generation = published.generation + 1;
    stamp(next->lastTouched, next->kinds, next->generation);
    built.changes = std::move(next);
    return built;
}

void ResourceWatcher::Snapshot::put(Row row)
{
    arrived.push_back(row);
    if (byID.put(std::move(row)))
        repeated = true;
}

void ResourceWatcher::applySnapshot(Snapshot snapshot, std::vector<TableColumnDefinition> columns,
                                    std::optional<std::string> resourceVersion)
{
    // A first listing publishes no change record; a later one is an edit of every row it holds or
    // no longer holds, folded into changes where the publication is built.
    const Store& listed = snapshot.byID;
    const bool firstListing = byID_.empty();
    bool sameOrder = listed.size() == byID_.size();
    if (!firstListing) {
        edits_.reserve(edits_.size() + listed.size());
        listed.forEach([&](const Row& row) {
            const Row& old = byID_.find(row->id);
            sameOrder = sameOrder && old && old->name == row->name && old->namespaceName == row->namespaceName;
            edits_.push_back({old, row});
        });
        byID_.forEach([&](const Row& row) {
            if (!listed.contains(row->id))
                edits_.push_back({row, nullptr});
        });
    }
    orderDirty_ = orderDirty_ || !sameOrder;
    if (firstListing && !listed.empty())
        displayDirty_ = true;
    // The listing is the store; the rows it replaces are freed off the main thread.
    async::releaseInBackground(std::exchange(byID_, std::move(snapshot.byID)));
    listedOrder_.reset();
    if (!snapshot.repeated)
        listedOrder_ = std::move(snapshot.arrived);
    listed_ = true;
    updateColumns(columns);
    setResourceVersion(std::move(resourceVersion));
    publish();
}

void ResourceWatcher::apply(const RowEvent& event)
{
    if (store(event))
        schedulePublish();
}

bool ResourceWatcher::store(const RowEvent& event)
{
    if (event.resourceVersion)
        setResourceVersion(event.resourceVersion);
    // One probe of the store per row; what the edit changed is worked out where it is published.
    switch (event.kind) {
    case TableWatchEvent::Kind::added:
    case TableWatchEvent::Kind::modified:
        listedOrder_.reset(); // the store is no longer the listing as it came
        if (event.columns)
            updateColumns(*event.columns);
        for (const auto& row : event.rows) {
            Row old = byID_.put(row);
            if (!orderDirty_ && (!old || old->name != row->name || old->namespaceName != row->namespaceName))
                orderDirty_ = true;
            edits_.push_back({std::move(old), row});
        }
        break;
    case TableWatchEvent::Kind::deleted:
        listedOrder_.reset();
        for (const auto& row : event.rows) {
            Row old = byID_.take(row->id);
            if (!old)
                continue;
            orderDirty_ = true;
            edits_.push_back({std::move(old), nullptr});
        }
        break;
    case TableWatchEvent::Kind::bookmark:
        return false;
    case TableWatchEvent::Kind::error: {
        const auto& status = event.status;
        std::string message = status && status->message ? *status->message : "watch error";
        if (status && status->code && *status->code == 410)
            throw RelistNeeded(std::move(message));
        const std::uint64_t code = status && status->code && *status->code >= 0 ? std::uint64_t(*status->code) : 0;
        throw client::DynamicClientError::httpStatus(code, std::move(message));
    }
    }
    return true;
}

void ResourceWatcher::schedulePublish()
{
    if (publishTask_ || gathering_)
        return;
    publishTask_ = tasks_.spawn(publishLater(async::WeakOwner(weak_from_this()), environment_.clock), "watch publication");
    publishTaskChanged();
}

boost::asio::awaitable<void> ResourceWatcher::publishLater(async::WeakOwner<ResourceWatcher> weak, async::Clock clock)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    try {
        co_await clock.sleep(publishDelay);
    } catch (...) {
        async::ignoreFailure("a pause cut short publishes unless cancelled");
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
    // The order counts as recomputed when the set of rows or a row's place in it changed.
    landing.sorted = std::exchange(orderDirty_, false);
    landing.displayed = std::exchange(displayDirty_, false);
    // A listing costs a sort of the store, a patch a copy of the snapshot's chunk pointers.
    const std::size_t rows = listed_ ? byID_.size() : snapshot_->size();
    landing.offMain = builder_.offMainFor(rows);
    landing.began = started;
    std::optional<std::vector<Row>> listing;
    if (std::exchange(listed_, false)) {
        // In the order the rows came, when that still holds the store, else the index's order.
        listing = std::exchange(listedOrder_, std::nullopt);
        if (!listing) {
            listing.emplace();
            listing->reserve(byID_.size());
            byID_.forEach([&](const Row& row) { listing->push_back(row); });
        }
    }
    landing.startTime = environment_.clock.now() - started;
    // The build reads only what it holds: the published snapshot, the edits and the listing, all
    // immutable while it runs.
    builder_.build(
        rows,
        [base = snapshot_, edits = std::exchange(edits_, {}), listing = std::move(listing),
         record = ChangeRecord{changes_, std::move(spareChanges_)}]() mutable {
            // The record goes with the call, so that once built only the watcher holds its batches.
            Built built = build(*base, edits, std::move(listing), std::move(record));
            // The rows these edits replaced or removed are freed off the main thread.
            async::releaseInBackground(std::move(edits));
            return built;
        },
        [weak = weak_from_this(), landing](Built built) {
            if (auto self = weak.lock())
                self->land(std::move(built), landing);
        });
    if (landing.offMain)
        publishTaskChanged();
}

void ResourceWatcher::land(Built built, Landing landing)
{
    const auto started = environment_.clock.now();
    const bool again = std::exchange(publishAgain_, false);
    // The chunks the new snapshot copied are freed off the main thread with the snapshot it replaces.
    async::releaseInBackground(std::exchange(snapshot_, std::move(built.publication.snapshot)));
    diff_ = std::move(built.publication.diff);
    const bool hadChanges = built.changes != nullptr;
    if (hadChanges) {
        // The replaced batch is the next build's spare, unless a dropped build still reads it.
        if (changes_.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire); // reuse after the reads of those that let go
            spareChanges_ = std::const_pointer_cast<ChangeBatch>(std::move(changes_));
        } else {
            async::releaseInBackground(std::move(changes_));
        }
        changes_ = std::move(built.changes);
    } else {
        spareChanges_ = std::move(built.spare);
    }
    const bool displayed = landing.displayed || built.displayed;
    if (landing.sorted) {
        ++diagnostics_.sorts;
        ++orderRevision_;
    }
    ++storeRevision_;
    if (displayed)
        ++displayRevision_;
    // Observers run once everything is in place, so none sees half a publication.
    if (hadChanges)
        changesChanged();
    if (landing.sorted)
        orderRevisionChanged();
    rowsChanged();
    storeRevisionChanged();
    if (displayed)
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
