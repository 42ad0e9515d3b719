// The open-addressing index of shared items, against a plain map under random puts and takes that
// grow it, cluster its slots and wrap its probe runs around the end of the table.
#include "Dorvane/watch/HandleIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

namespace {

struct Entry {
    std::string key;
    int value = 0;
};
struct EntryKey {
    // The view points into the entry's own string, so it holds only while a handle keeps the entry
    // alive. Handles are to const entries, which keeps a key from changing under the index.
    static std::string_view key(const Entry& entry) { return entry.key; }
};
using Index = dorvane::watch::HandleIndex<Entry, EntryKey>;
using Handle = Index::Handle;

Handle entry(std::string key, int value) { return std::make_shared<const Entry>(Entry{std::move(key), value}); }

// Looks up the whole key space, absent keys included, so an entry lost or left behind by a take
// shows here. Handles compare by pointer, so an equal copy does not pass. A failed ASSERT returns
// from this function alone, hence the ASSERT_NO_FATAL_FAILURE around its calls.
void expectSame(const Index& index, const std::map<std::string, Handle>& model, int keySpace)
{
    ASSERT_EQ(index.size(), model.size());
    ASSERT_EQ(index.empty(), model.empty());
    for (int k = 0; k < keySpace; ++k) {
        const std::string key = "k" + std::to_string(k);
        const auto found = model.find(key);
        ASSERT_EQ(index.find(key), found == model.end() ? nullptr : found->second) << key;
        ASSERT_EQ(index.contains(key), found != model.end()) << key;
    }
    std::set<const Entry*> visited;
    // Comparing the sets alone would hide an entry visited twice; the insert's result catches it.
    index.forEach([&](const Handle& handle) { EXPECT_TRUE(visited.insert(handle.get()).second); });
    std::set<const Entry*> expected;
    for (const auto& [key, handle] : model)
        expected.insert(handle.get());
    ASSERT_EQ(visited, expected);
}

TEST(HandleIndexTest, AgreesWithAMapUnderRandomPutsAndTakes)
{
    // Few keys keep the table small and its probe runs long; many keys make it grow.
    for (const int keySpace : {12, 40, 3000}) {
        // A fixed seed for each key space makes a failure repeat.
        std::mt19937 random(20261216u + unsigned(keySpace));
        Index index;
        std::map<std::string, Handle> model;
        for (int step = 0; step < 6000; ++step) {
            const std::string key = "k" + std::to_string(random() % unsigned(keySpace));
            if (random() % 3 == 0) {
                const auto found = model.find(key);
                const Handle expected = found == model.end() ? nullptr : found->second;
                ASSERT_EQ(index.take(key), expected) << key;
                model.erase(key);
            } else {
                // The step as value makes a new entry on each put, so the replaced handle can be
                // told from the new one.
                Handle next = entry(key, step);
                const auto found = model.find(key);
                const Handle replaced = found == model.end() ? nullptr : found->second;
                ASSERT_EQ(index.put(next), replaced) << key;
                model[key] = next;
            }
            // With 3000 keys a comparison is costly, so it runs on every 97th step; the small key
            // spaces are compared after each one.
            if (step % 97 == 0 || keySpace < 100) {
                ASSERT_NO_FATAL_FAILURE(expectSame(index, model, keySpace)) << "step " << step;
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectSame(index, model, keySpace));
    }
}

TEST(HandleIndexTest, EmptyReservedAndClearedIndexesFindNothing)
{
    Index index;
    EXPECT_EQ(index.find("a"), nullptr);
    EXPECT_EQ(index.take("a"), nullptr);
    index.reserve(1000);
    EXPECT_EQ(index.find("a"), nullptr);
    for (int i = 0; i < 1000; ++i)
        index.put(entry("k" + std::to_string(i), i));
    EXPECT_EQ(index.size(), 1000u);
    EXPECT_EQ(index.find("k999")->value, 999);
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.find("k999"), nullptr);
    // A cleared index must take new entries again, under a key it held before too.
    index.put(entry("k1", 1));
    EXPECT_EQ(index.find("k1")->value, 1);
}

} // namespace
