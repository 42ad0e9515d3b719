/*
 * Checks the model behind a heatmap of pod restarts over a two-hour window cut into five-minute
 * cells. makeRow() spreads a pod's restart times over the cells. sortRows(), title() and
 * maxCount() then work on the finished rows, and cellStyle() scales a cell's opacity by that
 * maximum. The wording of tooltips and row labels is checked as well. A fixed `now` keeps the
 * results independent of the day the tests run.
 */
#include "Dorvane/dashboard/RestartHeatmapModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane::dashboard {
namespace {

using Model = RestartHeatmapModel;
using Time = Model::Time;
using std::chrono::minutes;
using std::chrono::seconds;

// Noon UTC, so the window starts at 10:00 and cells 0 to 23 cover it up to 12:00.
const Time now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours(12);
const Time windowStart = now - Model::window;

// The name doubles as the source of the uid, so rows with different names are different pods.
Model::Row row(const std::string& name, std::vector<Time> dates)
{
    return Model::makeRow({"uid-" + name, name, std::move(dates)}, windowStart);
}

TEST(RestartHeatmapModelTest, EachRestartFallsIntoItsFiveMinuteCell)
{
    // The index is the time since the window's start divided by 300 s, rounded down, then kept
    // within 0 to 23. For example, 62 min and 0.5 s is 3720.5 s, which gives 12.4 and so cell 12.
    // `now` itself gives 7200 / 300 = 24, one past the end, and is moved back to 23; a time before
    // the window goes to cell 0.
    const std::vector<std::pair<Time, std::size_t>> cases = {
        {windowStart, 0},
        {windowStart + seconds(299), 0},
        {windowStart + seconds(300), 1},
        {windowStart + minutes(62) + std::chrono::milliseconds(500), 12},
        {now - seconds(1), 23},
        {now, 23},
        {now + minutes(30), 23},   // a clock ahead of ours still lands in the newest cell
        {windowStart - seconds(1), 0},
    };
    for (const auto& [time, index] : cases) {
        const auto made = row("p", {time});
        // Looks at each cell, not just the expected one, so a restart counted twice is caught too.
        for (std::size_t i = 0; i < Model::cellCount; ++i)
            EXPECT_EQ(made.buckets[i], i == index ? 1 : 0) << "expected cell " << index << ", cell " << i;
    }
    // Offsets of 119 and 118 minutes both divide down to cell 23, so their counts add up there.
    const auto two = row("p", {now - minutes(1), now - minutes(2), windowStart});
    EXPECT_EQ(two.buckets[23], 2);
    EXPECT_EQ(two.buckets[0], 1);
}

TEST(RestartHeatmapModelTest, RowsByRestartsThenNameAndTheTitleCountsThemAll)
{
    // web-b is listed before web-a with the same three restarts, so the name has to decide between
    // them.
    std::vector<Model::Row> rows = {row("web-b", {now, now, now}), row("web-a", {now, now, now}),
                                    row("api", {now, now, now, now}), row("db", {now})};
    Model::sortRows(rows);
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(r.pod.name);
    EXPECT_EQ(names, (std::vector<std::string>{"api", "web-a", "web-b", "db"}));
    // The sum over the rows: 4 + 3 + 3 + 1 = 11.
    EXPECT_EQ(Model::title(rows), "Restarts \u00b7 11");
    EXPECT_EQ(Model::title({row("a", {now, now}), row("b", {now}), row("c", {now})}), "Restarts \u00b7 4");
    EXPECT_EQ(Model::title({}), "Restarts");
    // The argument is the total number of rows, of which eight are shown: 9 leaves 1 over and 12
    // leaves 4. Up to eight there is no text.
    const std::vector<std::pair<std::size_t, std::string>> more = {
        {0, ""}, {8, ""}, {9, "and 1 more pods with restarts"}, {12, "and 4 more pods with restarts"}};
    for (const auto& [count, text] : more)
        EXPECT_EQ(Model::moreText(count), text);
}

TEST(RestartHeatmapModelTest, TheColourScaleCountsRowsThatAreNotShown)
{
    std::vector<Model::Row> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back(row("shown-" + std::to_string(i), {now - minutes(30)}));
    // A ninth row, beyond the eight shown, with five restarts in one cell. It sets the maximum, so
    // a single restart in a shown row gets 1 / 5 * 0.6 + 0.3 = 0.42.
    rows.push_back(row("hidden", {now, now, now, now, now}));
    EXPECT_EQ(Model::maxCount(rows), 5);
    EXPECT_DOUBLE_EQ(Model::cellStyle(1, Model::maxCount(rows)).opacity, 1.0 / 5 * 0.6 + 0.3);
    EXPECT_FALSE(Model::cellStyle(1, 5).empty);
    EXPECT_DOUBLE_EQ(Model::cellStyle(1, 1).opacity, 0.9);
    // A cell without restarts is flagged as empty and has a fixed opacity, not the formula's 0.3.
    EXPECT_EQ(Model::cellStyle(0, 5), (Model::CellStyle{true, 0.6}));
    // Without rows the maximum is 1, which keeps it usable as a divisor.
    EXPECT_EQ(Model::maxCount({}), 1);
    EXPECT_DOUBLE_EQ(Model::cellStyle(3, 0).opacity, 3.0 * 0.6 + 0.3) << "a zero maximum divides by one";
}

TEST(RestartHeatmapModelTest, CellTooltipAndRowLabel)
{
    // The model takes the time format as a function. This one shows the UTC time of day, so the
    // expected texts don't depend on the machine's time zone.
    const auto hhmm = [](Time time) {
        const auto since = time - std::chrono::floor<std::chrono::days>(time);
        const auto h = std::chrono::duration_cast<std::chrono::hours>(since).count();
        const auto m = std::chrono::duration_cast<std::chrono::minutes>(since).count() % 60;
        char text[16]; // room for any two ints, as the optimiser checks
        std::snprintf(text, sizeof text, "%02d:%02d", int(h), int(m));
        return std::string(text);
    };
    // The window starts at 10:00; cell 1 runs 10:05 to 10:10.
    EXPECT_EQ(Model::cellHelp(windowStart, 1, 2, hhmm), "10:05\u201310:10: 2 restarts");
    EXPECT_EQ(Model::cellHelp(windowStart, 0, 1, hhmm), "10:00\u201310:05: 1 restart");
    // The last cell starts 23 * 5 = 115 minutes after 10:00. Zero is written as "no restarts"
    // here, while the row label below says "0 restarts".
    EXPECT_EQ(Model::cellHelp(windowStart, 23, 0, hhmm), "11:55\u201312:00: no restarts");

    EXPECT_EQ(Model::rowAccessibilityLabel("web-1", {now - minutes(10)}, now),
              "web-1: 1 restart in the last 2 hours, most recent 10m ago");
    // The latest time is in the middle of the list, so the label has to search for it rather than
    // take the first or last.
    EXPECT_EQ(Model::rowAccessibilityLabel("db-0", {now - minutes(90), now - seconds(42), now - minutes(5)}, now),
              "db-0: 3 restarts in the last 2 hours, most recent 42s ago");
    // Without dates there is no latest restart, and that part of the sentence is dropped.
    EXPECT_EQ(Model::rowAccessibilityLabel("idle", {}, now), "idle: 0 restarts in the last 2 hours");
}

} // namespace
} // namespace dorvane::dashboard
