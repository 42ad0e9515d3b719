// The event rows keep their laid-out texts from one repaint to the next: a row drawn from what it
// kept must look exactly as one drawn afresh, after its event changed, its age moved on, the list
// narrowed or the row was selected.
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
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace dorvane::events::ui {
namespace {

using events::testing::eventFrom;

FirehoseEventPtr countedEvent(int count, const std::string& message)
{
    return eventFrom(R"({"metadata":{"uid":"u1","namespace":"shop","name":"web-0.1"},"type":"Warning","reason":"BackOff",
        "message":")" + message + R"(","count":)" + std::to_string(count) + R"(,"lastTimestamp":"2026-12-16T10:00:00Z",
        "involvedObject":{"kind":"Pod","apiVersion":"v1","name":"web-0","namespace":"shop"}})");
}

TEST(FirehoseRowDelegate, ARowDrawnFromItsKeptLayoutLooksAsOneDrawnAfresh)
{
    test::uiApplication();
    dorvane::ui::QtMainLoop loop;
    async::ScopedMainExecutor executor{boost::asio::any_io_executor(loop.executor())};
    const auto model = FirehoseModel::create(nullptr, std::chrono::milliseconds(100));
    auto now = *kube::parseIso8601("2026-12-16T10:00:05Z");
    const FirehoseRowDelegate::Clock clock = [&] { return now; };

    QTreeView list;
    list.setHeaderHidden(true);
    list.setRootIsDecorated(false);
    list.resize(700, 300);
    FirehoseListItems items([](const FirehoseEvent&) { return QString(); });
    list.setModel(&items);
    auto* kept = new FirehoseRowDelegate(*model, clock, &list);
    list.setItemDelegate(kept);
    list.show();
    const auto other = eventFrom(R"({"metadata":{"uid":"u2","namespace":"shop","name":"db-0.2"},"type":"Normal",
        "reason":"Pulled","message":"Container image already present on machine","lastTimestamp":"2026-12-16T09:59:00Z",
        "involvedObject":{"kind":"Pod","apiVersion":"v1","name":"db-0","namespace":"shop"}})");
    const std::string longMessage = "Back-off restarting failed container web in pod web-0_shop, and then a great deal "
                                    "more text than two lines of a narrow list can ever hold, word after word";

    // Draws the list with the long-lived delegate, then with a fresh one, and gives both.
    const auto drawn = [&] {
        QApplication::processEvents();
        const QImage withKept = list.viewport()->grab().toImage();
        auto* fresh = new FirehoseRowDelegate(*model, clock, &list);
        list.setItemDelegate(fresh);
        QApplication::processEvents();
        const QImage withFresh = list.viewport()->grab().toImage();
        list.setItemDelegate(kept);
        delete fresh;
        return std::pair(withKept, withFresh);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first drawn", [&] { items.setRows({countedEvent(2, "short"), other}, false); }},
        {"its count grew", [&] { items.setRows({countedEvent(3, "short"), other}, false); }},
        {"its message changed", [&] { items.setRows({countedEvent(3, longMessage), other}, false); }},
        {"its age moved on", [&] { now += std::chrono::minutes(3); }},
        {"the list narrowed", [&] { list.resize(260, 300); }},
        {"the row was selected", [&] { list.setCurrentIndex(items.index(0, 0)); }},
    };
    QImage previous;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto [withKept, withFresh] = drawn();
        EXPECT_NE(withKept, previous) << "the step changed nothing drawn";
        EXPECT_EQ(withKept, withFresh) << "the kept layout drew something else";
        previous = withKept;
    }
}

} // namespace
} // namespace dorvane::events::ui
