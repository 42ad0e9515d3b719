// The event rows keep their laid-out texts from one repaint to the next: a row drawn from what it
// kept must look exactly as one drawn afresh, after its event changed, its age moved on, the list
// narrowed or the row was selected. Texts copied onto a plain row from what was drawn of them before
// must look as texts drawn glyph by glyph.
#include "Dorvane/events/FirehoseModel.h"
#include "Dorvane/events/ui/FirehoseListItems.h"
#include "Dorvane/events/ui/FirehoseRowDelegate.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/ui/QtMainExecutor.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/events/FirehoseEventFixtures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace dorvane::events::ui {
namespace {

using events::testing::eventFrom;

// Draws event rows offscreen and compares the images pixel for pixel. One test grabs the list
// twice after each change, with a delegate that lives through the whole test and then with a new
// one that has kept nothing. The other calls paint directly and compares a plain row with the same
// row under the pointer. Ages come from a clock handed to the delegate, so they move only when a
// test moves it. Events built here share the uid "u1", so a later one replaces an earlier one as
// the same event; the message goes into the JSON unescaped and must hold no quotes or backslashes.
FirehoseEventPtr countedEvent(int count, const std::string& message)
{
    return eventFrom(R"({"metadata":{"uid":"u1","namespace":"shop","name":"web-0.1"},"type":"Warning","reason":"BackOff",
        "message":")" + message + R"(","count":)" + std::to_string(count) + R"(,"lastTimestamp":"2026-12-16T10:00:00Z",
        "involvedObject":{"kind":"Pod","apiVersion":"v1","name":"web-0","namespace":"shop"}})");
}

TEST(FirehoseRowDelegate, ARowDrawnFromItsKeptLayoutLooksAsOneDrawnAfresh)
{
    test::uiApplication();
    // The loop and the executor are declared before the model so that they are destroyed after it.
    dorvane::ui::QtMainLoop loop;
    async::ScopedMainExecutor executor{boost::asio::any_io_executor(loop.executor())};
    const auto model = FirehoseModel::create(nullptr, std::chrono::milliseconds(100));
    // The clock below captures this variable by reference, so adding to it ages the rows for the
    // kept and the fresh delegate alike.
    auto now = *kube::parseIso8601("2026-12-16T10:00:05Z");
    const FirehoseRowDelegate::Clock clock = [&] { return now; };

    QTreeView list;
    list.setHeaderHidden(true);
    list.setRootIsDecorated(false);
    list.resize(700, 300);
    FirehoseListItems items([](const FirehoseEvent&) { return QString(); });
    list.setModel(&items);
    // The delegate is owned by the list as its parent, since setItemDelegate takes no ownership.
    auto* kept = new FirehoseRowDelegate(*model, clock, &list);
    list.setItemDelegate(kept);
    list.show();
    // A second row that stays the same event throughout, so that each picture also shows a
    // neighbour of the changed row.
    const auto other = eventFrom(R"({"metadata":{"uid":"u2","namespace":"shop","name":"db-0.2"},"type":"Normal",
        "reason":"Pulled","message":"Container image already present on machine","lastTimestamp":"2026-12-16T09:59:00Z",
        "involvedObject":{"kind":"Pod","apiVersion":"v1","name":"db-0","namespace":"shop"}})");
    const std::string longMessage = "Back-off restarting failed container web in pod web-0_shop, and then a great deal "
                                    "more text than two lines of a narrow list can ever hold, word after word";

    // Draws the list with the long-lived delegate, then with a fresh one, and gives both.
    const auto drawn = [&] {
        // Pending layout and model changes are worked off first, so that both pictures show the
        // settled list.
        QApplication::processEvents();
        const QImage withKept = list.viewport()->grab().toImage();
        // The fresh delegate shares the model and the clock with the kept one, so a difference
        // between the pictures can only come from what the kept one remembers.
        auto* fresh = new FirehoseRowDelegate(*model, clock, &list);
        list.setItemDelegate(fresh);
        QApplication::processEvents();
        const QImage withFresh = list.viewport()->grab().toImage();
        // The kept delegate goes back before the fresh one is deleted, so the list is never
        // without one. It also carries its layouts into the next step, which is what the test is
        // about.
        list.setItemDelegate(kept);
        delete fresh;
        return std::pair(withKept, withFresh);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on each other, so their order matters. The count goes from 2 to 3 with the
    // same message, then the message changes with the same count. The age then goes from 5 seconds
    // to 3 minutes 5 seconds without any change in the model, so only the clock can tell the
    // delegate that its kept text is stale. Narrowing then forces the long message to be laid out
    // anew.
    const Step steps[] = {
        {"first drawn", [&] { items.setRows({countedEvent(2, "short"), other}, false); }},
        {"its count grew", [&] { items.setRows({countedEvent(3, "short"), other}, false); }},
        {"its message changed", [&] { items.setRows({countedEvent(3, longMessage), other}, false); }},
        {"its age moved on", [&] { now += std::chrono::minutes(3); }},
        {"the list narrowed", [&] { list.resize(260, 300); }},
        {"the row was selected", [&] { list.setCurrentIndex(items.index(0, 0)); }},
    };
    // A null image, which differs from anything drawn, so the first step passes the comparison
    // with its predecessor.
    QImage previous;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto [withKept, withFresh] = drawn();
        // Without this check a step with no visible effect would pass the comparison below without
        // testing anything.
        EXPECT_NE(withKept, previous) << "the step changed nothing drawn";
        EXPECT_EQ(withKept, withFresh) << "the kept layout drew something else";
        previous = withKept;
    }
}

// Under the pointer a row is drawn glyph by glyph, and the test style draws it as it draws any
// other: the two must be the same pixels, at one and at two device pixels a point, light and dark.
TEST(FirehoseRowDelegate, TextsCopiedOntoAPlainRowLookAsTextsDrawnGlyphByGlyph)
{
    test::uiApplication();
    dorvane::ui::QtMainLoop loop;
    async::ScopedMainExecutor executor{boost::asio::any_io_executor(loop.executor())};
    const auto model = FirehoseModel::create(nullptr, std::chrono::milliseconds(100));
    const auto now = *kube::parseIso8601("2026-12-16T10:00:05Z");
    QTreeView list;
    list.setHeaderHidden(true);
    list.setRootIsDecorated(false);
    FirehoseListItems items([](const FirehoseEvent&) { return QString(); });
    list.setModel(&items);
    auto* delegate = new FirehoseRowDelegate(*model, [&] { return now; }, &list);
    list.setItemDelegate(delegate);
    // The rows differ in what they draw: a count with a message that must be cut, a count of 1
    // with no message, and a Normal event with a long pod name and quotes in its message.
    items.setRows({countedEvent(12, "Back-off restarting failed container web in pod web-0_shop, then a message too long "
                                    "for two lines of the row's width, word after word after word after word"),
                   countedEvent(1, ""),
                   eventFrom(R"({"metadata":{"uid":"u3","namespace":"kube-system","name":"coredns.3"},"type":"Normal",
                       "reason":"Pulling","message":"Pulling image \"registry.k8s.io/coredns:v1.11\"",
                       "lastTimestamp":"2026-12-16T09:00:00Z",
                       "involvedObject":{"kind":"Pod","apiVersion":"v1","name":"coredns-5d78c9869d-abcde","namespace":"kube-system"}})")},
                  false);

    struct Case {
        const char* name;
        qreal ratio;
        test::Appearance appearance;
        int width;
    };
    const Case cases[] = {
        {"light", 1, test::Appearance::light, 640},
        {"dark", 1, test::Appearance::dark, 640},
        {"narrow, the texts cut", 1, test::Appearance::light, 230},
        {"two device pixels a point", 2, test::Appearance::light, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The palette is set before initFrom, which copies it into the option that the delegate
        // paints with.
        list.setPalette(c.appearance == test::Appearance::dark ? components::ui::DesignTokens::darkPalette()
                                                               : components::ui::DesignTokens::lightPalette());
        for (int row = 0; row < items.rowCount(); ++row) {
            SCOPED_TRACE(row);
            const QModelIndex index = items.index(row, 0);
            QStyleOptionViewItem option;
            option.initFrom(&list);
            option.widget = &list;
            // This list is never shown, so initFrom would not mark the option active by itself.
            option.state |= QStyle::State_Active;
            // The height is the one the delegate asks for, while the width is the case's own; 230
            // is narrow enough to cut the texts.
            option.rect = QRect(QPoint(), QSize(c.width, delegate->sizeHint(option, index).height()));
            const auto drawnAs = [&](QStyle::State state) {
                // The image is sized in device pixels: 640 points at a ratio of 2 are 1280 pixels.
                // Setting the ratio on the image keeps the painter's coordinates in points.
                QImage image((option.rect.size() * c.ratio), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(c.ratio);
                // A new QImage holds undefined pixels. Filling it with the list's own ground gives
                // both drawings the same start and lets the glyph edges blend as they do in the
                // list.
                image.fill(list.viewport()->palette().color(list.viewport()->backgroundRole()));
                QStyleOptionViewItem shown = option;
                shown.state |= state;
                QPainter painter(&image);
                delegate->paint(&painter, shown, index);
                return image;
            };
            // The empty state adds nothing to the option, so the pointer's state is the only
            // difference between the two drawings.
            EXPECT_EQ(drawnAs({}), drawnAs(QStyle::State_MouseOver));
        }
    }
}

} // namespace
} // namespace dorvane::events::ui
