// An immutable list of shared items in one total order, cheap to publish and to hold.
//
// The items sit in small chunks that a snapshot shares with the one it was made from: a publication
// copies only the chunks it changes, so a handful of changes to 50,000 rows touches a few hundred
// pointers, and a holder of an old snapshot keeps it whole. Positions are found by the order, in
// logarithmic time. A snapshot never changes once made, so any thread may read one it holds.
//
// `Order` gives `static bool before(const Item&, const Item&)`, a strict total order, and
// `static const std::string& id(const Item&)`, unique among the items of one snapshot. Two items
// neither before the other have the same id.
#pragma once

#include "Dorvane/watch/RowDiff.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dorvane::watch {

template <typename Item, typename Order>
class SortedSnapshot {
public:
    using Handle = std::shared_ptr<const Item>;

    // One item a publication changed: as this snapshot holds it (null when it holds none) and as it
    // is now (null when it is gone).
    struct Touch {
        Handle before;
        Handle after;
    };
    struct Publication {
        std::shared_ptr<const SortedSnapshot> snapshot;
        RowDiff diff;
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Handle;
        using difference_type = std::ptrdiff_t;
        using pointer = const Handle*;
        using reference = const Handle&;

        Iterator() = default;
        const Handle& operator*() const { return owner_->chunks_[chunk_][offset_]; }
        const Handle* operator->() const { return &**this; }
        Iterator& operator++()
        {
            if (++offset_ == owner_->chunkLength(chunk_)) {
                ++chunk_;
                offset_ = 0;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return chunk_ == other.chunk_ && offset_ == other.offset_; }

    private:
        friend class SortedSnapshot;
        Iterator(const SortedSnapshot* owner, std::size_t chunk) : owner_(owner), chunk_(chunk) {}
        const SortedSnapshot* owner_ = nullptr;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
    };
    using const_iterator = Iterator;

    static std::shared_ptr<const SortedSnapshot> none()
    {
        static const auto empty = std::make_shared<const SortedSnapshot>();
        return empty;
    }

    // A snapshot of `items`, in any order.
    static std::shared_ptr<const SortedSnapshot> of(std::vector<Handle> items)
    {
        return none()->replaced(std::move(items), [](const Handle&, const Handle&) { return false; }).snapshot;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, chunks_.size()); }
    const Handle& operator[](std::size_t position) const
    {
        const auto chunk = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()) - 1;
        return chunks_[chunk][position - starts_[chunk]];
    }
    const Handle& front() const { return chunks_.front()[0]; }
    const Handle& back() const { return chunks_.back()[chunkLength(chunks_.size() - 1) - 1]; }

    // The number of items ordered before `item`.
    std::size_t lowerBound(const Item& item) const
    {
        const auto last = std::partition_point(lasts_.begin(), lasts_.end(),
                                               [&](const Item* held) { return Order::before(*held, item); });
        if (last == lasts_.end())
            return size_;
        const auto index = std::size_t(last - lasts_.begin());
        const Handle* chunk = chunks_[index].get();
        const auto within = std::lower_bound(chunk, chunk + chunkLength(index), item,
                                             [](const Handle& held, const Item& x) { return Order::before(*held, x); });
        return starts_[index] + std::size_t(within - chunk);
    }
    // Where this snapshot holds the item of `item`'s place in the order (the same id); none if nowhere.
    std::optional<std::size_t> position(const Item& item) const
    {
        const std::size_t at = lowerBound(item);
        if (at == size_ || Order::before(item, *(*this)[at]))
            return std::nullopt;
        return at;
    }

    // This snapshot with `touches` applied: an item whose place in the order stayed is replaced where
    // it is, the others leave and land at their new place. `changed(before, after)` says whether a
    // replaced item shows new content. Only the chunks that change are copied.
    template <typename Changed>
    Publication patched(const std::vector<Touch>& touches, Changed changed) const;
    // A snapshot of `items` (in any order) with the diff from this one.
    template <typename Changed>
    Publication replaced(std::vector<Handle> items, Changed changed) const;

private:
    // Copying a chunk touches the count of each item in it, sharing one only the chunk's: for a few
    // hundred changes scattered over tens of thousands of items, small chunks touch the fewest.
    static constexpr std::size_t chunkSize = 16;
    // One allocation per chunk; its length follows from `starts_`.
    using Chunk = std::shared_ptr<const Handle[]>;
    using Buffer = std::vector<Handle>;

    static bool sameKey(const Item& a, const Item& b) { return !Order::before(a, b) && !Order::before(b, a); }
    std::size_t chunkLength(std::size_t c) const { return (c + 1 < chunks_.size() ? starts_[c + 1] : size_) - starts_[c]; }
    // Moves the items of `buffer` into new chunks at the end and empties it, keeping its capacity.
    void append(Buffer& buffer);
    void appendChunk(Handle* first, std::size_t count);
    // Takes over chunk `c` of `from` as it is.
    void share(const SortedSnapshot& from, std::size_t c);
    // Chunks shrunk by removals are joined again once they are many.
    void compactIfFragmented();

    std::vector<Chunk> chunks_;
    std::vector<std::size_t> starts_; // the position of each chunk's first item
    // Each chunk's last item, side by side: a lookup's binary search reads one item per step
    // instead of following a chunk's pointers.
    std::vector<const Item*> lasts_;
    std::size_t size_ = 0;
};

template <typename Item, typename Order>
void SortedSnapshot<Item, Order>::appendChunk(Handle* first, std::size_t count)
{
    auto chunk = std::make_shared<Handle[]>(count);
    std::move(first, first + count, chunk.get());
    starts_.push_back(size_);
    size_ += count;
    lasts_.push_back(chunk[count - 1].get());
    chunks_.push_back(std::move(chunk));
}

template <typename Item, typename Order>
void SortedSnapshot<Item, Order>::append(Buffer& buffer)
{
    const std::size_t count = buffer.size();
    if (count <= 2 * chunkSize) {
        if (count > 0)
            appendChunk(buffer.data(), count);
    } else {
        for (std::size_t first = 0; first < count; first += chunkSize)
            appendChunk(buffer.data() + first, std::min(count - first, chunkSize));
    }
    buffer.clear();
}

template <typename Item, typename Order>
void SortedSnapshot<Item, Order>::share(const SortedSnapshot& from, std::size_t c)
{
    starts_.push_back(size_);
    size_ += from.chunkLength(c);
    lasts_.push_back(from.lasts_[c]);
    chunks_.push_back(from.chunks_[c]);
}

template <typename Item, typename Order>
void SortedSnapshot<Item, Order>::compactIfFragmented()
{
    if (chunks_.size() <= 2 * (size_ / chunkSize) + 4)
        return;
    const SortedSnapshot fragmented = std::move(*this);
    *this = SortedSnapshot();
    Buffer pending;
    pending.reserve(2 * chunkSize);
    for (std::size_t c = 0; c < fragmented.chunks_.size(); ++c) {
        const Handle* chunk = fragmented.chunks_[c].get();
        pending.insert(pending.end(), chunk, chunk + fragmented.chunkLength(c));
        if (pending.size() >= chunkSize)
            append(pending);
    }
    append(pending);
}

template <typename Item, typename Order>
template <typename Changed>
auto SortedSnapshot<Item, Order>::patched(const std::vector<Touch>& touches, Changed changed) const -> Publication
{
    // One edit at an anchor, a position of this snapshot: insertions go before the item there.
    struct Edit {
        enum class Kind { insert, remove, replace } kind;
        std::size_t anchor;
        Handle item;
        bool shown = false;                    // a replacement with new content
        std::optional<std::size_t> movedFrom;  // an insertion of an item that left `movedFrom`
    };
    std::vector<Edit> edits;
    edits.reserve(touches.size() + touches.size() / 4);
    for (const auto& touch : touches) {
        std::optional<std::size_t> held;
        if (touch.before)
            held = position(*touch.before);
        if (held && touch.after && sameKey(*touch.before, *touch.after)) {
            if (touch.after != touch.before)
                edits.push_back({Edit::Kind::replace, *held, touch.after, changed(touch.before, touch.after), {}});
            continue;
        }
        if (held)
            edits.push_back({Edit::Kind::remove, *held, nullptr, false, {}});
        if (touch.after)
            edits.push_back({Edit::Kind::insert, lowerBound(*touch.after), touch.after, false, held});
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        if (a.anchor != b.anchor)
            return a.anchor < b.anchor;
        if ((a.kind == Edit::Kind::insert) != (b.kind == Edit::Kind::insert))
            return a.kind == Edit::Kind::insert;
        return a.kind == Edit::Kind::insert && Order::before(*a.item, *b.item);
    });

    auto next = std::make_shared<SortedSnapshot>();
    next->chunks_.reserve(chunks_.size() + 1);
    next->starts_.reserve(chunks_.size() + 1);
    next->lasts_.reserve(chunks_.size() + 1);
    std::vector<std::size_t> removed, inserted, shown;
    std::vector<RowDiff::Move> moved;
    auto edit = edits.begin();
    Buffer out;
    out.reserve(4 * chunkSize);
    // Insertions at `anchor`, numbered in the new snapshot as they land.
    const auto insertAt = [&](std::size_t anchor) {
        for (; edit != edits.end() && edit->anchor == anchor && edit->kind == Edit::Kind::insert; ++edit) {
            const std::size_t to = next->size_ + out.size();
            inserted.push_back(to);
            if (edit->movedFrom)
                moved.push_back({*edit->movedFrom, to});
            out.push_back(edit->item);
        }
    };
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const std::size_t start = starts_[c];
        const std::size_t end = start + chunkLength(c);
        const bool last = c + 1 == chunks_.size();
        if (edit == edits.end() || edit->anchor > end || (edit->anchor == end && !last)) {
            next->share(*this, c);
            continue;
        }
        for (std::size_t i = start; i < end; ++i) {
            insertAt(i);
            if (edit != edits.end() && edit->anchor == i) {
                const Edit& current = *edit++;
                if (current.kind == Edit::Kind::remove) {
                    removed.push_back(i);
                    continue;
                }
                if (current.shown)
                    shown.push_back(next->size_ + out.size());
                out.push_back(current.item);
                continue;
            }
            out.push_back(chunks_[c][i - start]);
        }
        if (last)
            insertAt(end);
        next->append(out);
    }
    if (chunks_.empty()) {
        insertAt(0);
        next->append(out);
    }
    next->compactIfFragmented();
    return {std::move(next),
            RowDiff{RowDiff::rangesOf(removed), RowDiff::rangesOf(inserted), RowDiff::rangesOf(shown),
                    std::move(moved)}};
}

template <typename Item, typename Order>
template <typename Changed>
auto SortedSnapshot<Item, Order>::replaced(std::vector<Handle> items, Changed changed) const -> Publication
{
    const auto before = [](const Handle& a, const Handle& b) { return Order::before(*a, *b); };
    // A server that lists in key order leaves nothing to sort.
    if (!std::is_sorted(items.begin(), items.end(), before)) {
        if constexpr (requires { Order::sort(items); })
            Order::sort(items);
        else
            std::sort(items.begin(), items.end(), before);
    }
    std::vector<std::size_t> removed, inserted, shown;
    std::vector<Handle> removedItems;
    auto old = begin();
    std::size_t i = 0, j = 0;
    while (old != end() || j < items.size()) {
        if (j == items.size() || (old != end() && Order::before(**old, *items[j]))) {
            removed.push_back(i++);
            removedItems.push_back(*old++);
        } else if (old == end() || Order::before(*items[j], **old)) {
            inserted.push_back(j++);
        } else {
            if (*old != items[j] && changed(*old, items[j]))
                shown.push_back(j);
            ++old;
            ++i;
            ++j;
        }
    }
    std::vector<RowDiff::Move> moved;
    if (!removed.empty() && !inserted.empty()) {
        std::unordered_map<std::string, std::size_t> left;
        for (std::size_t k = 0; k < removed.size(); ++k)
            left.emplace(Order::id(*removedItems[k]), removed[k]);
        for (const std::size_t to : inserted)
            if (auto found = left.find(Order::id(*items[to])); found != left.end())
                moved.push_back({found->second, to});
    }

    auto next = std::make_shared<SortedSnapshot>();
    next->chunks_.reserve(items.size() / chunkSize + 1);
    next->starts_.reserve(items.size() / chunkSize + 1);
    next->lasts_.reserve(items.size() / chunkSize + 1);
    for (std::size_t first = 0; first < items.size(); first += chunkSize)
        next->appendChunk(items.data() + first, std::min(items.size() - first, chunkSize));
    return {std::move(next),
            RowDiff{RowDiff::rangesOf(removed), RowDiff::rangesOf(inserted), RowDiff::rangesOf(shown),
                    std::move(moved)}};
}

} // namespace dorvane::watch
