/*
 * Checks three small Qt views through their public state: monospaced text, an age label and a
 * highlight around a content widget. The age tests pass in their own clock and call refresh() by
 * hand, so they need no waiting. The pulse tests feed trigger values in, and where a highlight has
 * to end they run the real event loop until its opacity is back at zero. Each test calls
 * uiApplication() before it builds a widget, since Qt widgets need a QApplication to exist first.
 */
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/ChangePulse.h"
#include "Dorvane/components/ui/MonoText.h"

#include "Dorvane/components/ui/AccessibilitySettings.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dorvane::components::ui;
using namespace std::chrono_literals;
namespace kube = dorvane::kube;

namespace {

const kube::Timestamp start = kube::Timestamp(1700000000s);

} // namespace

TEST(MonoText, IsSelectableMonospacedText)
{
    dorvane::test::uiApplication();
    MonoText text(QStringLiteral("sha256:9f86d081884c"));
    EXPECT_EQ(text.text(), QStringLiteral("sha256:9f86d081884c"));
    EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
    // What a reader sees: every character as wide as every other, and a face that says so.
    const QFontMetrics metrics(text.font());
    // Equal widths for the narrowest and widest letters can't come from a proportional face, where
    // "iiii" is far shorter than "WWWW".
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("WWWW")));
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("1111")), metrics.horizontalAdvance(QStringLiteral("mmmm")));
    // QFontInfo describes the font Qt really resolved, not the one requested, so a fallback to a
    // proportional family fails here.
    EXPECT_TRUE(QFontInfo(text.font()).fixedPitch()) << QFontInfo(text.font()).family().toStdString();
}

TEST(AgeText, AFixedReferenceShowsOneTextAndRunsNoClock)
{
    dorvane::test::uiApplication();
    int reads = 0;
    // 7384 s is 2 h, 3 min and 4 s, and the seconds are dropped. The clock returns `start`, so
    // reading it by mistake would give an age of zero as well as raise `reads`.
    AgeText age(start, start + 7384s, [&] {
        ++reads;
        return start;
    });
    EXPECT_EQ(age.text(), QStringLiteral("2h3m"));
    EXPECT_EQ(age.refreshTimer(), nullptr);
    age.refresh();
    EXPECT_EQ(age.text(), QStringLiteral("2h3m"));
    EXPECT_EQ(reads, 0);
}

TEST(AgeText, FollowsTheClockEveryFiveSeconds)
{
    dorvane::test::uiApplication();
    kube::Timestamp now = start + 57s;
    // With no reference the age is measured against the clock. The lambda captures `now` by
    // reference, so assigning to it later moves the time.
    AgeText age(start, std::nullopt, [&] { return now; });
    EXPECT_EQ(age.text(), QStringLiteral("57s"));
    // An assertion rather than an expectation, because the next lines dereference the timer.
    ASSERT_NE(age.refreshTimer(), nullptr);
    EXPECT_TRUE(age.refreshTimer()->isActive());
    EXPECT_EQ(age.refreshTimer()->interval(), AgeText::refreshIntervalMs);
    now = start + 62s;
    // The text is stored, not worked out on reading. No events are processed in this test, so the
    // timer can't fire in between.
    EXPECT_EQ(age.text(), QStringLiteral("57s")) << "no refresh before the tick";
    age.refresh();
    EXPECT_EQ(age.text(), QStringLiteral("1m"));
}

TEST(AgeText, AMomentAfterTheReferenceShowsZeroSeconds)
{
    dorvane::test::uiApplication();
    // The age would be minus 30 s; it is held at zero instead of showing a negative number.
    AgeText age(start + 30s, start);
    EXPECT_EQ(age.text(), QStringLiteral("0s"));
}

TEST(ChangePulse, PulsesOncePerChangeButNotForTheFirstValue)
{
    dorvane::test::uiApplication();
    ChangePulse pulse(new QLabel(QStringLiteral("3")), 3);
    EXPECT_EQ(pulse.pulseCount(), 0);
    EXPECT_EQ(pulse.highlightOpacity(), 0);
    struct Step {
        std::optional<std::int64_t> trigger;
        int pulses;
    };
    // Each step compares with the value before it: 3 equals the initial one, a repeated 4 or
    // nullopt adds nothing, and going from nullopt to 0 counts, so zero is not taken for "no
    // value".
    for (const auto& [trigger, pulses] : std::initializer_list<Step>{
             {3, 0}, {4, 1}, {4, 1}, {std::nullopt, 2}, {std::nullopt, 2}, {0, 3}}) {
        pulse.setTrigger(trigger);
        EXPECT_EQ(pulse.pulseCount(), pulses) << (trigger ? *trigger : -1);
    }
}

TEST(ChangePulse, ShowsTheHighlightAtOnceAndFadesItOut)
{
    dorvane::test::uiApplication();
    ChangePulse pulse(new QLabel(QStringLiteral("3")), 3);
    pulse.setTrigger(4);
    // Read before any event is processed, so setTrigger() itself has to raise the opacity.
    EXPECT_DOUBLE_EQ(pulse.highlightOpacity(), ChangePulse::peakOpacity);
    EXPECT_TRUE(dorvane::test::waitUntil([&] { return pulse.highlightOpacity() == 0; }));
}

TEST(ChangePulse, WithReduceMotionHoldsTheHighlightThenCutsIt)
{
    dorvane::test::uiApplication();
    AccessibilitySettings::shared().setReduceMotion(true);
    ChangePulse pulse(new QLabel(QStringLiteral("3")), 3);
    pulse.setTrigger(4);
    // Every value seen before the end is the full highlight: there is no fade.
    std::vector<qreal> seen;
    QElapsedTimer clock;
    clock.start();
    // The 30 s limit turns a highlight that never ends into a failure below instead of a hang.
    while (pulse.highlightOpacity() != 0 && clock.elapsed() < 30000) {
        seen.push_back(pulse.highlightOpacity());
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Restored before the checks: the setting is shared, and a failing ASSERT leaves the test at
    // once, which would keep it on for later tests.
    AccessibilitySettings::shared().setReduceMotion(false);
    EXPECT_EQ(pulse.highlightOpacity(), 0);
    // Without a sample the loop below would pass without checking anything.
    ASSERT_FALSE(seen.empty());
    for (qreal value : seen)
        EXPECT_DOUBLE_EQ(value, ChangePulse::peakOpacity);
}

TEST(ChangePulse, KeepsTheContentTwoInsideItsEdges)
{
    dorvane::test::uiApplication();
    auto* label = new QLabel(QStringLiteral("running"));
    ChangePulse pulse(label);
    pulse.resize(120, 30);
    pulse.show();
    QApplication::processEvents();
    // Two pixels go on each side: 120 - 4 = 116 wide and 30 - 4 = 26 high.
    EXPECT_EQ(label->geometry(), QRect(2, 2, 116, 26));
}
