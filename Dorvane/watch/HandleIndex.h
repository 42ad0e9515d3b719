// Shared, immutable items looked up by a key each item holds, in one open-addressing table.
//
// No node per item and no copy of the key: a store of 50,000 rows costs a few dozen bytes a row,
// and a lookup reads one or two adjacent slots, comparing keys only where the stored hashes agree.
//
// `KeyOf` gives `static std::string_view key(const Item&)`; an item's key never changes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvane::watch {

template <typename Item, typename KeyOf>
class HandleIndex {
public:
    using Handle = std::shared_ptr<const Item>;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear()
    {
        slots_.clear();
        size_ = 0;
    }
    // Room for `count` items without growing.
    void reserve(std::size_t count)
    {
        std::size_t capacity = 16;
        while (capacity * 3 < count * 4)
            capacity *= 2;
        if (capacity > slots_.size())
            rehash(capacity);
    }

    // The item under `key`; null when there is none.
    const Handle& find(std::string_view key) const
    {
        static const Handle none;
        if (slots_.empty())
            return none;
        const std::size_t hash = hashOf(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = slots_[at];
            if (!slot.item)
                return none;
            if (slot.hash == hash && KeyOf::key(*slot.item) == key)
                return slot.item;
        }
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Stores `item` under its key and returns the item it replaced (null when there was none).
    Handle put(Handle item)
    {
        if ((size_ + 1) * 4 > slots_.size() * 3)
            rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const std::size_t hash = hashOf(KeyOf::key(*item));
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            Slot& slot = slots_[at];
            if (!slot.item) {
                slot = {std::move(item), hash};
                ++size_;
                return nullptr;
            }
            if (slot.hash == hash && KeyOf::key(*slot.item) == KeyOf::key(*item))
                return std::exchange(slot.item, std::move(item));
        }
    }

    // Removes the item under `key` and returns it (null when there was none).
    Handle take(std::string_view key)
    {
        if (slots_.empty())
            return nullptr;
        const std::size_t hash = hashOf(key);
        std::size_t at = hash & mask();
        for (;; at = (at + 1) & mask()) {
            const Slot& slot = slots_[at];
            if (!slot.item)
                return nullptr;
            if (slot.hash == hash && KeyOf::key(*slot.item) == key)
                break;
        }
        Handle taken = std::move(slots_[at].item);
        --size_;
        // Shift later items of the same probe run back into the hole, so lookups never stop early.
        for (std::size_t hole = at, next = (at + 1) & mask(); slots_[next].item; next = (next + 1) & mask()) {
            const std::size_t home = slots_[next].hash & mask();
            // `next` may fill the hole unless its home lies cyclically after the hole, up to `next`.
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays)
                continue;
            slots_[hole] = std::move(slots_[next]);
            slots_[next].item = nullptr;
            hole = next;
        }
        return taken;
    }

    // Calls `visit(handle)` for every item, in no particular order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const Slot& slot : slots_)
            if (slot.item)
                visit(slot.item);
    }

private:
    struct Slot {
        Handle item;
        std::size_t hash = 0;
    };

    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
    std::size_t mask() const { return slots_.size() - 1; }
    void rehash(std::size_t capacity)
    {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        for (Slot& slot : old) {
            if (!slot.item)
                continue;
            std::size_t at = slot.hash & mask();
            while (slots_[at].item)
                at = (at + 1) & mask();
            slots_[at] = std::move(slot);
        }
    }

    std::vector<Slot> slots_; // empty, or a power of two long
    std::size_t size_ = 0;
};

} // namespace dorvane::watch
