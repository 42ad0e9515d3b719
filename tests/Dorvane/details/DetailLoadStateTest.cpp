#include "Dorvane/details/DetailLoadState.h"

#include <gtest/gtest.h>

#include <string>

namespace dorvane::details {
namespace {

using Slot = DetailLoadState<std::string>;

const watch::DetailIdentity a{"dev", "pods", "uid-a"};
const watch::DetailIdentity b{"dev", "pods", "uid-b"};

TEST(DetailLoadStateTest, ANewSlotHoldsNothingAndIgnoresAnswers)
{
    Slot slot;
    Slot other;
    const auto foreign = other.begin(a);
    slot.complete("x", foreign);
    slot.fail("boom", foreign);
    EXPECT_EQ(slot.value(a), nullptr);
    EXPECT_EQ(slot.failure(a), std::nullopt);
    EXPECT_FALSE(slot.request().has_value());
}

TEST(DetailLoadStateTest, AnAnswerForAnEarlierSelectionIsDropped)
{
    Slot slot;
    const auto r1 = slot.begin(a);
    const auto r2 = slot.begin(b);
    slot.complete("late", r1);
    EXPECT_EQ(slot.value(a), nullptr);
    EXPECT_EQ(slot.value(b), nullptr);
    slot.complete("b", r2);
    ASSERT_NE(slot.value(b), nullptr);
    EXPECT_EQ(*slot.value(b), "b");
    EXPECT_EQ(slot.value(a), nullptr) << "readers see only the current selection";
}

TEST(DetailLoadStateTest, AReloadOfTheSameSelectionKeepsItsValueAndOnlyTheLatestRequestSettles)
{
    Slot slot;
    const auto r1 = slot.begin(a);
    slot.complete("x", r1);
    const auto r2 = slot.begin(a);
    ASSERT_NE(slot.value(a), nullptr);
    EXPECT_EQ(*slot.value(a), "x");
    EXPECT_EQ(slot.failure(a), std::nullopt);
    slot.complete("y", r1);
    EXPECT_EQ(*slot.value(a), "x") << "the superseded load of the same selection is dropped";
    slot.complete("z", r2);
    EXPECT_EQ(*slot.value(a), "z");
}

TEST(DetailLoadStateTest, AFailedReloadKeepsTheGoodValueMarkedStale)
{
    Slot slot;
    const auto r1 = slot.begin(a);
    slot.complete("x", r1);
    const auto r2 = slot.begin(a);
    slot.fail("HTTP 500: boom", r2);
    ASSERT_NE(slot.value(a), nullptr);
    EXPECT_EQ(*slot.value(a), "x");
    EXPECT_EQ(slot.failure(a), "HTTP 500: boom");
    EXPECT_TRUE(slot.isStale(a));

    // The next begin clears the failure at once; a success clears staleness.
    const auto r3 = slot.begin(a);
    EXPECT_EQ(slot.failure(a), std::nullopt);
    EXPECT_FALSE(slot.isStale(a));
    slot.complete("y", r3);
    EXPECT_EQ(*slot.value(a), "y");
}

TEST(DetailLoadStateTest, AFirstLoadThatFailsHasNoValue)
{
    Slot slot;
    const auto r1 = slot.begin(a);
    slot.fail("Not connected", r1);
    EXPECT_EQ(slot.value(a), nullptr);
    EXPECT_EQ(slot.failure(a), "Not connected");
    EXPECT_FALSE(slot.isStale(a));
    // The last call with the current request wins.
    slot.complete("x", r1);
    EXPECT_EQ(*slot.value(a), "x");
    EXPECT_EQ(slot.failure(a), std::nullopt);
}

TEST(DetailLoadStateTest, GoingBackToASelectionWaitsForItsNewRequest)
{
    Slot slot;
    const auto r1 = slot.begin(a);
    slot.complete("a1", r1);
    const auto r2 = slot.begin(b);
    const auto r3 = slot.begin(a);
    EXPECT_EQ(slot.value(a), nullptr) << "the switch to b cleared a's value";
    slot.complete("a-late", r1);
    slot.complete("b-late", r2);
    EXPECT_EQ(slot.value(a), nullptr) << "tokens differ although the identity is a again";
    slot.complete("a3", r3);
    EXPECT_EQ(*slot.value(a), "a3");
}

TEST(DetailLoadStateTest, AnObjectCreatedAgainUnderItsNameStartsEmpty)
{
    Slot slot;
    const auto r1 = slot.begin({"dev", "pods", "old"});
    slot.complete("old pod", r1);
    slot.begin({"dev", "pods", "new"});
    EXPECT_EQ(slot.value({"dev", "pods", "new"}), nullptr);
    EXPECT_EQ(slot.value({"dev", "pods", "old"}), nullptr);
}

TEST(DetailLoadStateTest, EveryRequestHasItsOwnToken)
{
    Slot slot;
    const auto r1 = slot.begin(a);
    const auto r2 = slot.begin(a);
    EXPECT_NE(r1.token, r2.token);
    EXPECT_NE(r1, r2);
}

} // namespace
} // namespace dorvane::details
