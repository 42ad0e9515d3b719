#include "Dorvane/components/FuzzyMatch.h"

#include <gtest/gtest.h>

#include <string>

using namespace dorvane::components;

TEST(FuzzyMatchScore, ScoresByExactPrefixAndSubsequence)
{
    struct Case {
        std::string candidate;
        std::string query;
        std::optional<std::int64_t> score;
    };
    for (const auto& [candidate, query, score] : std::initializer_list<Case>{
             {"pods", "pods", 1000},
             {"Pods", "PODS", 1000},
             {"pods", "po ds", 1000},
             {"pods", "po", 496},
             {"deployments.apps", "deploy", 484},
             {"pods", "", 0},
             {"pods", "  ", 0},
             {"", "", 0},
             {"configmaps", "cm", 80},
             {"deployments", "dpl", 79},
             {"services", "svc", 72},
             {"persistentvolumeclaims", "pvc", 58},
             {"aab", "ab", 87},
             {"my pod", "my pod", 84},
             {"pods", "xyz", std::nullopt},
             {"pods", "sp", std::nullopt},
             {"", "a", std::nullopt},
             {"ab", "abc", std::nullopt},
             // Case mapping beyond ASCII, and lengths in user-perceived characters.
             {"ÉTÉ", "été", 1000},
             {"Straße", "STRASSE", std::nullopt},
             {"e\u0301clair", "e\u0301c", 494},
             {"e\u0301clair", "ec", std::nullopt},
             // "\r\n" is one character, so a lone "\n" does not match inside it.
             {"a\r\nb", "a\nb", std::nullopt},
             {"a\r\nb", "ab", 100 - 10 - 3},
             // The first character's position never counts as a gap.
             {"\U0001F600 smile", "smile", 100 - 7},
         })
        EXPECT_EQ(fuzzyMatchScore(candidate, query), score) << candidate << " / " << query;
}

TEST(FuzzyMatchScore, KeepsTheCandidatesSpacesAndCountsItsLength)
{
    // The query loses its spaces, the candidate keeps them: "a b" against "ab" has one gap.
    EXPECT_EQ(fuzzyMatchScore("a b", "ab"), 100 - 10 - 3);
    EXPECT_EQ(fuzzyMatchScore("a b", "a b"), 100 - 10 - 3);
}

TEST(FuzzyMatchScore, LongSubsequenceMatchesStayMatchesBelowZero)
{
    const std::string candidate = "x" + std::string(120, 'a') + "y";
    EXPECT_EQ(fuzzyMatchScore(candidate, "xy"), 100 - 10 - 122);
}

TEST(FuzzyMatchScore, SearchesGreedilyWithoutBacktracking)
{
    // The first 'a' is taken, so "ab" in "aab" counts one gap although a contiguous match exists.
    EXPECT_EQ(fuzzyMatchScore("aab", "ab"), 87);
    // Each character is sought after the previous match only.
    EXPECT_EQ(fuzzyMatchScore("ba", "ab"), std::nullopt);
}
