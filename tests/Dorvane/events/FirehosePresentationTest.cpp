// The texts the event stream's pane, rows and detail show, and which content the pane chooses.
#include "Dorvane/events/FirehoseDetailContent.h"
#include "Dorvane/events/FirehosePaneContent.h"
#include "Dorvane/events/FirehoseRowText.h"
#include "FirehoseEventFixtures.h"

#include <gtest/gtest.h>

namespace dorvane::events {
namespace {

using State = FirehoseModel::StreamState;
using testing::eventFrom;

// Checks the presentation functions with literal stream states, counts and filters, and with
// events parsed from JSON, and compares the strings, symbols and enum values they return. No
// widget, server or running stream takes part. The pane's functions take plain values, while the
// row and detail functions take an event built by eventFrom. Ages are measured against a now that
// the test passes in, so the expected texts do not depend on when the tests run.
TEST(FirehosePaneContentTest, StatusLabelByState)
{
    // After the state come the number of rows, the paused flag and the number of events held back
    // while paused.
    EXPECT_EQ(statusLabel(State::connecting(), 0, false, 0).text, "connecting");
    EXPECT_TRUE(statusLabel(State::connecting(), 0, false, 0).spinner);
    EXPECT_EQ(statusLabel(State::live(), 12, false, 0).text, "live \u00b7 12");
    EXPECT_EQ(statusLabel(State::live(), 12, true, 0).text, "paused");
    // Pausing replaces the row count: with 12 rows and 3 events waiting the label names only the
    // 3, and with none waiting the suffix is dropped.
    EXPECT_EQ(statusLabel(State::live(), 12, true, 3).text, "paused \u00b7 3 new");
    // The reason carried by the state stays out of the label.
    EXPECT_EQ(statusLabel(State::reconnecting("HTTP 410: x"), 12, false, 0).text, "reconnecting\u2026");
    EXPECT_EQ(statusLabel(State::denied("no"), 12, false, 0).text, "denied");
    EXPECT_FALSE(statusLabel(State::live(), 1, false, 0).spinner);
}

TEST(FirehosePaneContentTest, ContentAndPlaceholders)
{
    using Kind = FirehoseContentKind;
    // After the state come the events held, the events that pass the filters, and whether the list
    // is grouped. Denial wins even while 5 rows could be shown.
    EXPECT_EQ(contentKind(State::denied("m"), 5, 5, false), Kind::denied);
    EXPECT_EQ(contentKind(State::connecting(), 0, 0, false), Kind::spinner);
    // Rows already held win over the connecting state, so the spinner appears only while there is
    // nothing to list.
    EXPECT_EQ(contentKind(State::connecting(), 3, 3, true), Kind::groupedList);
    EXPECT_EQ(contentKind(State::reconnecting("m"), 0, 0, false), Kind::emptyState);
    // The visible count decides here: 3 events held with 0 passing gives the placeholder, with 2
    // passing the list.
    EXPECT_EQ(contentKind(State::live(), 3, 0, false), Kind::emptyState);
    EXPECT_EQ(contentKind(State::live(), 3, 2, false), Kind::flatList);

    const auto none = emptyState({}, 0);
    EXPECT_EQ(none.title, "No events retained");
    EXPECT_EQ(none.symbol, "wind");
    EXPECT_FALSE(none.offersClearFilters);
    FirehoseFilters searching;
    searching.searchText = "x";
    EXPECT_EQ(emptyState(searching, 1).description, "The stream holds 1 events; none pass the active filters.");
    EXPECT_TRUE(emptyState(searching, 12).offersClearFilters);
    // The search text is still set, yet the preset decides both the symbol and the description.
    searching.preset = Preset::k3sCertExpiry;
    const auto preset = emptyState(searching, 12);
    EXPECT_EQ(preset.symbol, "checkmark.circle");
    EXPECT_EQ(preset.description,
              "No retained events pass the active filters, including k3s certificate expiry. This is not a health check.");
}

TEST(FirehoseRowTextTest, RowAndSpokenText)
{
    const auto now = *kube::parseIso8601("2026-12-16T10:05:00Z");
    const auto backOff = eventFrom(R"({"metadata":{"uid":"u","namespace":"shop"},"type":"Warning","reason":"BackOff",
        "count":4,"lastTimestamp":"2026-12-16T10:00:00Z","message":"Back-off restarting failed container",
        "involvedObject":{"kind":"Pod","name":"web-0"}})");
    // The age is 10:05 less 10:00, and the object's kind is spoken in lower case.
    EXPECT_EQ(FirehoseRowText::accessibilityText(*backOff, now),
              "Warning, BackOff, on pod/web-0, in shop, 4 occurrences, last 5m ago, Back-off restarting failed container");
    EXPECT_EQ(FirehoseRowText::countText(*backOff), "\u00d74");
    EXPECT_EQ(FirehoseRowText::symbolName(*backOff), "exclamationmark.triangle.fill");

    const auto bare = eventFrom(R"({"metadata":{},"type":"Normal","count":1,"message":"","lastTimestamp":"2026-12-16T10:04:00Z"})");
    // Missing or empty parts are left out together with their commas, as is a count of 1. A
    // missing reason is spoken as "Event", though reasonText gives a dash for it.
    EXPECT_EQ(FirehoseRowText::accessibilityText(*bare, now), "Event, on ?/?, last 1m ago");
    EXPECT_EQ(FirehoseRowText::countText(*bare), "");
    EXPECT_EQ(FirehoseRowText::reasonText(*bare), "\u2014");
    EXPECT_EQ(FirehoseRowText::symbolColor(*bare), components::SystemColor::gray);
    // An event without a type gets the same symbol as a warning.
    EXPECT_EQ(FirehoseRowText::symbolName(*eventFrom(R"({"metadata":{}})")), "exclamationmark.triangle.fill");
}

TEST(FirehoseDetailContentTest, CardsOfAnEvent)
{
    const auto full = FirehoseDetailContent::of(*eventFrom(R"({"metadata":{"name":"web-0.1","namespace":"shop"},
        "type":"Normal","reason":"Pulled","message":"Pulled","count":2,"firstTimestamp":"2026-12-16T09:00:00Z",
        "lastTimestamp":"2026-12-16T10:00:00Z","involvedObject":{"kind":"Pod","name":"web-0","apiVersion":"v1"},
        "source":{"component":"kubelet","host":"n1"}})"),
                                                true);
    EXPECT_EQ(full.chipText, "Normal");
    EXPECT_EQ(full.chipSeverity, components::StatusSeverity::inactive);
    // The size is asserted before the rows are indexed, so that a short list ends the test instead
    // of being read past its end.
    ASSERT_EQ(full.objectRows.size(), 3u);
    EXPECT_TRUE(full.objectRows[0].link);
    EXPECT_EQ(full.objectRows[1].value, "shop") << "the event's own namespace when the object has none";
    EXPECT_EQ(full.objectRows[2].value, "v1");
    // First seen is given because 09:00 differs from the last time, 10:00.
    EXPECT_TRUE(full.firstSeen);
    EXPECT_EQ(full.occurrences, "2");
    ASSERT_EQ(full.provenanceRows.size(), 2u);
    EXPECT_EQ(full.provenanceRows[0].value, "kubelet on n1");

    const auto bare = FirehoseDetailContent::of(*eventFrom(R"({"metadata":{},"count":1,
        "firstTimestamp":"2026-12-16T10:00:00Z","lastTimestamp":"2026-12-16T10:00:00Z"})"),
                                                false);
    EXPECT_EQ(bare.chipText, "Event");
    EXPECT_EQ(bare.chipSeverity, components::StatusSeverity::warning);
    EXPECT_EQ(bare.heading, "\u2014");
    EXPECT_EQ(bare.message, "No message.");
    EXPECT_TRUE(bare.messageIsPlaceholder);
    // With no namespace and no API version known, only the row of the object itself is left.
    ASSERT_EQ(bare.objectRows.size(), 1u);
    EXPECT_EQ(bare.objectRows[0].value, "?/?");
    EXPECT_FALSE(bare.objectRows[0].link);
    EXPECT_FALSE(bare.firstSeen) << "equal to Last seen";
    // A count of 1 is not worth a line, whereas the 2 above is shown.
    EXPECT_FALSE(bare.occurrences);
    EXPECT_TRUE(bare.provenanceRows.empty());
}

} // namespace
} // namespace dorvane::events
