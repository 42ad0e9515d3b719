// A bounded cache in two generations: the recent entries, and those of the generation before,
// which move back when used again and go with it otherwise. A full generation becomes the older
// one at once: nothing is measured or sorted to choose what goes, and what the rows on screen use
// is never all dropped at one time.
#pragma once

#include <QHash>

#include <cstddef>
#include <utility>

namespace dorvane::events::ui {

template <typename Key, typename Value>
class TwoGenerations {
public:
    /// Each generation holds entries of at most `costKept` in all.
    explicit TwoGenerations(std::size_t costKept) : costKept_(costKept) {}

    /// The entry of `key`, or null; valid until the next entry is kept.
    Value* find(const Key& key)
    {
        if (const auto found = recent_.find(key); found != recent_.end())
            return &found->value;
        if (const auto older = older_.find(key); older != older_.end()) {
            Entry moved = std::move(*older);
            older_.erase(older);
            return &keep(key, std::move(moved.value), moved.cost);
        }
        return nullptr;
    }

    /// Keeps `value` as the entry of `key`, and gives it; valid until the next entry is kept.
    Value& keep(const Key& key, Value value, std::size_t cost = 1)
    {
        if (recentCost_ + cost > costKept_) {
            older_ = std::exchange(recent_, {});
            recentCost_ = 0;
        }
        recentCost_ += cost;
        return recent_.insert(key, Entry{std::move(value), cost})->value;
    }

private:
    struct Entry {
        Value value;
        std::size_t cost = 1;
    };
    std::size_t costKept_;
    std::size_t recentCost_ = 0;
    QHash<Key, Entry> recent_;
    QHash<Key, Entry> older_;
};

} // namespace dorvane::events::ui
