/*
 * Checks that condition rows, a condition timeline, connection badges and context tags show the
 * right texts, symbols and tints, and that their accessible names carry the same facts. Each test
 * calls uiApplication first, because a QWidget must not be created before the application exists,
 * and then builds its view on the stack from plain values. The views are never shown, so the tests
 * read widget state rather than pixels. labelTexts gathers what a view would display, and
 * minutesAgo gives times relative to now, so that the expected ages hold whenever the tests run.
 */
#include "Dorvane/components/ui/ConditionRow.h"
#include "Dorvane/components/ui/ConditionTimelineView.h"
#include "Dorvane/components/ui/ConnectionStateBadge.h"
#include "Dorvane/components/ui/ContextTag.h"

#include "Dorvane/components/ui/AgeText.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace dorvane::components;
using namespace dorvane::components::ui;
using namespace std::chrono_literals;

namespace {

// Uses isHidden and not isVisible, because a child of a window that was never shown is not visible
// even if nobody hid it. Labels with an empty text are kept in the list, which lets a test tell an
// empty label from an absent one.
QStringList labelTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isHidden())
            texts << label->text();
    }
    return texts;
}

// The clock's own tick differs between platforms, hence the cast to nanoseconds before
// subtracting. By the time a view reads the result it is slightly older than asked for, which a
// text in whole minutes does not show.
dorvane::kube::Timestamp minutesAgo(int minutes)
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) -
           std::chrono::minutes(minutes);
}

} // namespace

TEST(ConditionRow, ShowsOnlySymbolTypeAndStatusWhenThatIsAllThereIs)
{
    dorvane::test::uiApplication();
    ConditionRow row({.type = QStringLiteral("Ready"), .status = QStringLiteral("True"), .tint = SystemColor::green,
                      .symbolName = QStringLiteral("checkmark.circle.fill")});
    // Comparing the whole list also proves that no extra label, not even an empty one, stands in
    // for the reason, message or age that were left out.
    EXPECT_EQ(labelTexts(&row), (QStringList{QStringLiteral("Ready"), QStringLiteral("True")}));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Ready is True"));
    EXPECT_EQ(row.transitionAge(), nullptr);
}

TEST(ConditionRow, ShowsReasonMessageAndTheAgeOfTheLastTransition)
{
    dorvane::test::uiApplication();
    ConditionRow row({.type = QStringLiteral("Ready"),
                      .status = QStringLiteral("False"),
                      .reason = QStringLiteral("ContainersNotReady"),
                      .message = QStringLiteral("containers with unready status: [web]"),
                      .lastTransition = minutesAgo(3),
                      .tint = SystemColor::orange,
                      .symbolName = QStringLiteral("exclamationmark.triangle.fill")});
    // Stops the test here on null, since the next lines dereference the age label.
    ASSERT_NE(row.transitionAge(), nullptr);
    EXPECT_EQ(row.transitionAge()->text(), QStringLiteral("3m"));
    EXPECT_TRUE(row.transitionAge()->toolTip().startsWith(QStringLiteral("Last transition: ")));
    EXPECT_TRUE(labelTexts(&row).contains(QStringLiteral("containers with unready status: [web]")));
    EXPECT_EQ(row.accessibleName(),
              QStringLiteral("Ready is False, ContainersNotReady, containers with unready status: [web]"));
}

// A reason that is present but empty differs from one left out: it still gets its own label and
// leaves "False, " with a trailing separator in the accessible name. An empty message adds neither
// a label nor a separator.
TEST(ConditionRow, AnEmptyMessageIsNeitherShownNorSpokenButAnEmptyReasonIs)
{
    dorvane::test::uiApplication();
    ConditionRow row({.type = QStringLiteral("Ready"), .status = QStringLiteral("False"), .reason = QString(),
                      .message = QString(), .symbolName = QStringLiteral("circle")});
    EXPECT_EQ(labelTexts(&row), (QStringList{QStringLiteral("Ready"), QStringLiteral("False"), QString()}));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Ready is False, "));
}

TEST(ConditionTimelineView, OneRowPerEntryInOrderWithItsLabel)
{
    dorvane::test::uiApplication();
    ConditionTimelineView timeline({
        {.id = QStringLiteral("1"), .type = QStringLiteral("Ready"), .status = QStringLiteral("False"),
         .reason = QStringLiteral("ContainersNotReady"), .time = minutesAgo(90), .tint = SystemColor::orange},
        {.id = QStringLiteral("2"), .type = QStringLiteral("Ready"), .status = QStringLiteral("True"),
         .reason = QString(), .message = QStringLiteral("recovered"), .time = minutesAgo(2),
         .tint = SystemColor::green},
        {.id = QStringLiteral("3"), .type = QStringLiteral("PodScheduled"), .status = QStringLiteral("True")},
    });
    // The indexing below relies on exactly three rows, so a wrong count ends the test.
    ASSERT_EQ(timeline.rows().size(), 3u);
    EXPECT_EQ(timeline.rows()[0]->accessibleName(), QStringLiteral("Ready became False, ContainersNotReady"));
    // The message "recovered" is shown in this row but is not part of its accessible name, and the
    // empty reason adds no separator, unlike in a ConditionRow.
    EXPECT_EQ(timeline.rows()[1]->accessibleName(), QStringLiteral("Ready became True"));
    EXPECT_EQ(timeline.rows()[2]->accessibleName(), QStringLiteral("PodScheduled became True"));
    // 90 minutes read as one hour and thirty minutes.
    EXPECT_TRUE(labelTexts(timeline.rows()[0]).contains(QStringLiteral("1h30m")));
    EXPECT_TRUE(labelTexts(timeline.rows()[1]).contains(QStringLiteral("recovered")));
    // Holds whether the reason's label is missing or merely hidden, as labelTexts skips hidden
    // ones.
    EXPECT_FALSE(labelTexts(timeline.rows()[1]).contains(QString())) << "an empty reason shows no text";
    // Without a time there is no age to count, rather than an age counted from when the row was built.
    EXPECT_TRUE(labelTexts(timeline.rows()[2]).contains(ConditionTimelineView::missingTimeText()));
    // findChildren also returns hidden widgets, so this rules out an age label that exists but is
    // not shown.
    EXPECT_TRUE(timeline.rows()[2]->findChildren<AgeText*>().isEmpty());
}

TEST(ConditionTimelineView, WithoutEntriesIsEmpty)
{
    dorvane::test::uiApplication();
    ConditionTimelineView timeline({});
    EXPECT_TRUE(timeline.rows().empty());
    // An empty timeline asks for no height, so it leaves no gap where it is embedded.
    EXPECT_EQ(timeline.sizeHint().height(), 0);
}

TEST(ConnectionStateBadge, EachStateHasItsSymbolAndColourAndReadsTheTextAlone)
{
    dorvane::test::uiApplication();
    struct Case {
        ConnectionDisplayState state;
        const char* symbol;
        SystemColor color;
    };
    // Orange stands for both degraded and contextGone, so the colour alone does not identify a
    // state; the symbol differs in each case.
    for (auto [state, symbol, color] : std::initializer_list<Case>{
             {ConnectionDisplayState::live, "antenna.radiowaves.left.and.right", SystemColor::green},
             {ConnectionDisplayState::busy, "ellipsis.circle", SystemColor::blue},
             {ConnectionDisplayState::degraded, "arrow.trianglehead.clockwise", SystemColor::orange},
             {ConnectionDisplayState::failed, "xmark.circle.fill", SystemColor::red},
             {ConnectionDisplayState::contextGone, "questionmark.folder", SystemColor::orange},
             {ConnectionDisplayState::idle, "circle", SystemColor::gray},
         }) {
        ConnectionStateBadge badge(state, QStringLiteral("Connection failed"));
        EXPECT_EQ(badge.symbol(), symbol);
        EXPECT_EQ(badge.symbolColor(), color) << symbol;
        // Only the symbol takes the state's colour; the text stays secondary in all six states.
        EXPECT_EQ(badge.textColor(), SystemColor::secondary);
        // The name is the given text and nothing else: neither the state nor the symbol is added
        // to it.
        EXPECT_EQ(badge.accessibleName(), QStringLiteral("Connection failed"));
    }
    // Without a text the name stays empty, with no fallback to a description of the state.
    ConnectionStateBadge silent(ConnectionDisplayState::idle, QString());
    EXPECT_EQ(silent.accessibleName(), QString());
}

TEST(ConnectionStateBadge, ALongTextStaysOnOneLineAndTheSymbolStays)
{
    dorvane::test::uiApplication();
    ConnectionStateBadge badge(ConnectionDisplayState::contextGone,
                               QStringLiteral("Context removed from kubeconfig while the window was open"));
    // 160 is too narrow for this text, which forces the badge to shorten it.
    badge.resize(160, badge.sizeHint().height());
    EXPECT_TRUE(badge.displayedText().endsWith(QStringLiteral("…")));
    // Equal preferred and minimum heights mean the badge does not ask for a second line when space
    // is short.
    EXPECT_EQ(badge.sizeHint().height(), badge.minimumSizeHint().height());
    EXPECT_EQ(badge.symbol(), "questionmark.folder");
}

TEST(ContextTag, NamesTheContextInItsTint)
{
    dorvane::test::uiApplication();
    ContextTag prod(QStringLiteral("prod"));
    EXPECT_EQ(prod.text(), QStringLiteral("Context prod"));
    EXPECT_EQ(prod.symbol(), "cube.transparent");
    EXPECT_EQ(prod.symbolColor(), SystemColor::blue);
    EXPECT_EQ(prod.accessibleName(), QStringLiteral("Context prod"));
    // The braces matter: with parentheses this line would declare a function named empty instead
    // of creating a tag.
    ContextTag empty{QString()};
    EXPECT_EQ(empty.symbolColor(), SystemColor::orange);
}
