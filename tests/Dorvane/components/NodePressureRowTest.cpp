/*
 * Checks how one row of the node pressure card turns requested amounts, live usage and an
 * allocatable text into display texts, bar positions and an accessibility label. The rows are
 * built by plain function calls, so no session or server is needed. Two kinds of absence are kept
 * apart throughout: no live column when metrics are unavailable, and a column without a value when
 * there is no sample. An allocatable text that gives no usable amount removes the percentages and
 * the bar but not the requested amount.
 */
#include "Dorvane/components/NodePressureRow.h"

#include <gtest/gtest.h>

using dorvane::MetricsSample;
using dorvane::components::NodePressureRequested;
using dorvane::components::NodePressureRow;

TEST(NodePressureRow, AnEmptyNodeShowsZeroesAgainstItsCapacity)
{
    const NodePressureRequested none{};
    const auto cpu = NodePressureRow::cpu(none, std::nullopt, "4", false);
    const auto memory = NodePressureRow::memory(none, std::nullopt, "16Gi", false);
    const auto pods = NodePressureRow::pods(none, "110", false);
    // The percent text brings its own leading space, so joining the two parts gives "0m 0%", and
    // an empty percent leaves no gap behind the amount.
    EXPECT_EQ(cpu.requested + cpu.requestedPercent, "0m 0%");
    EXPECT_EQ(memory.requested + memory.requestedPercent, "0Mi 0%");
    EXPECT_EQ(pods.requested + pods.requestedPercent, "0 0%");
    EXPECT_EQ(cpu.allocatable, "4000m");
    EXPECT_EQ(memory.allocatable, "16384Mi");
    EXPECT_EQ(pods.allocatable, "110");
    for (const auto& row : {cpu, memory, pods}) {
        // Zero requested against a known capacity is an empty bar, not a missing one, so the
        // fraction is 0.0 and has a value.
        EXPECT_EQ(row.fraction, 0.0) << row.label;
        EXPECT_EQ(row.live, std::nullopt) << row.label; // metrics unavailable: no live column
        EXPECT_EQ(row.tick, std::nullopt) << row.label;
    }
}

TEST(NodePressureRow, CPUTextsAndLabel)
{
    struct Case {
        const char* name;
        std::int64_t requestedNanos;
        std::optional<std::int64_t> liveNanos;
        std::optional<std::string> allocatable;
        bool metrics;
        const char* requested;
        const char* live;        // "" without a live column, "—" without a value
        const char* allocatableText;
        const char* label;
    };
    // 250m of 4000m is 6.25% and shows 6%. The 29% case guards against floating point: 0.29 * 100
    // comes out just below 29 and would be cut to 28. An allocatable text that does not parse is
    // shown as it stands, and a missing one becomes a dash.
    const Case cases[] = {
        {"requested and live", 250000000, 1200000000, "4", true, "250m 6%", "1200m 30%", "4000m",
         "CPU: requested 250m of 4000m allocatable, 6%; live usage 1200m, 30%"},
        {"percentages are exact", 290000000, std::nullopt, "1", true, "290m 29%", "\u2014", "1000m",
         "CPU: requested 290m of 1000m allocatable, 29%"},
        {"over capacity", 5000000000, std::nullopt, "4", false, "5000m 125%", "", "4000m",
         "CPU: requested 5000m of 4000m allocatable, 125%"},
        {"an allocatable text that does not parse", 250000000, 100000000, "abc", true, "250m", "100m", "abc",
         "CPU: requested 250m; live usage 100m,"},
        {"no allocatable text", 9000000, std::nullopt, std::nullopt, false, "9m", "", "\u2014",
         "CPU: requested 9m"},
    };
    for (const auto& c : cases) {
        const NodePressureRequested requested{c.requestedNanos, 0, 1};
        std::optional<MetricsSample> usage;
        if (c.liveNanos)
            usage = MetricsSample{*c.liveNanos, 0};
        const auto row = NodePressureRow::cpu(requested, usage, c.allocatable, c.metrics);
        EXPECT_EQ(row.requested + row.requestedPercent, c.requested) << c.name;
        // Folds the three live states into one string for the table: empty without a column, a
        // dash without a value, otherwise the amount with its percent.
        std::string live;
        if (row.live)
            live = row.live->value ? *row.live->value + row.live->percent : "\u2014";
        EXPECT_EQ(live, c.live) << c.name;
        EXPECT_EQ(row.allocatable, c.allocatableText) << c.name;
        EXPECT_EQ(row.accessibilityLabel, c.label) << c.name;
    }
}

TEST(NodePressureRow, TheBarFollowsTheAllocatableAmount)
{
    const NodePressureRequested requested{5000000000, 0, 0};
    const MetricsSample usage{1000000000, 0};
    const auto over = NodePressureRow::cpu(requested, usage, "4", true);
    // 5000m / 4000m is 1.25 and 1000m / 4000m is 0.25. Both are exact in binary, so they can be
    // compared with plain equality.
    EXPECT_EQ(over.fraction, 1.25); // the view clamps the fill to the whole bar
    EXPECT_EQ(over.tick, 0.25);
    // Text that does not parse, zero and a negative amount are no base for a share, so fraction,
    // tick and percent all stay empty.
    for (const char* allocatable : {"abc", "0", "-2"}) {
        const auto row = NodePressureRow::cpu(requested, usage, allocatable, true);
        EXPECT_EQ(row.fraction, std::nullopt) << allocatable;
        EXPECT_EQ(row.tick, std::nullopt) << allocatable;
        EXPECT_EQ(row.requestedPercent, "") << allocatable;
    }
    EXPECT_EQ(NodePressureRow::cpu(requested, std::nullopt, "4", true).tick, std::nullopt);
}

TEST(NodePressureRow, MemoryAndPods)
{
    const NodePressureRequested requested{0, 2.0 * 1073741824, 29};
    const auto memory = NodePressureRow::memory(requested, MetricsSample{0, 1073741824}, "8Gi", true);
    EXPECT_EQ(memory.requested + memory.requestedPercent, "2048Mi 25%");
    ASSERT_TRUE(memory.live && memory.live->value);
    // 1Gi of 8Gi is 12.5%, cut to 12%.
    EXPECT_EQ(*memory.live->value + memory.live->percent, "1024Mi 12%");
    EXPECT_EQ(memory.accessibilityLabel,
              "Memory: requested 2048Mi of 8192Mi allocatable, 25%; live usage 1024Mi, 12%");

    const auto pods = NodePressureRow::pods(requested, "100", true);
    EXPECT_EQ(pods.requested + pods.requestedPercent, "29 29%");
    ASSERT_TRUE(pods.live);
    EXPECT_EQ(pods.live->value, std::nullopt); // pods never have a live value
    EXPECT_EQ(pods.tick, std::nullopt);
    EXPECT_EQ(pods.accessibilityLabel, "Pods: requested 29 of 100 allocatable, 29%");

    EXPECT_EQ(NodePressureRow::pods(requested, std::nullopt, false).allocatable, "\u2014");
    // The unreadable text appears in its column, but the label leaves the allocatable part out.
    EXPECT_EQ(NodePressureRow::pods(requested, "many", false).allocatable, "many");
    EXPECT_EQ(NodePressureRow::pods(requested, "many", false).accessibilityLabel, "Pods: requested 29");
}
