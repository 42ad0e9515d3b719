/*
 * Checks that an identity differs once its uid or its first string differs, and that equal ones
 * collapse in an unordered_set: the fourth element repeats the first, so four entries leave a size
 * of 3.
 */
#include "Dorvane/watch/DetailIdentity.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace dorvane::watch {
namespace {

TEST(DetailIdentityTest, AnObjectCreatedAgainUnderItsNameIsAnotherSelection)
{
    const DetailIdentity before{"prod", "pods", "uid-1"};
    const DetailIdentity recreated{"prod", "pods", "uid-2"};
    const DetailIdentity otherWindow{"staging", "pods", "uid-1"};

    EXPECT_EQ(before, (DetailIdentity{"prod", "pods", "uid-1"}));
    EXPECT_NE(before, recreated);
    EXPECT_NE(before, otherWindow);

    std::unordered_set<DetailIdentity> seen{before, recreated, otherWindow, DetailIdentity{"prod", "pods", "uid-1"}};
    EXPECT_EQ(seen.size(), 3u);
}

} // namespace
} // namespace dorvane::watch
