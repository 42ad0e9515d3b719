// The banners over a connected window's table, in the real window against the test API server: a
// selected pod the table no longer shows is explained, never dropped, and the banner's action
// brings it back or lets it go; a forbidden namespace list is reported.
#include "Dorvane/shell/ui/ContentBanners.h"

#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <boost/json/parse.hpp>

namespace {

using namespace dorvane::shell;
using namespace dorvane::shell::testing;
// Not the wider dorvane::test::showsText: these windows are read by their labels.
using dorvane::shell::testing::showsText;
using Scope = dorvane::ClusterSession::NamespaceScope;

const QString missingText = "The selected Pod is not in the current results. Active selectors may exclude it, or it "
                            "may no longer exist.";

class ContentBannersTest : public ShellBench {
protected:
    // The default context's window, connected and showing the pods of "default".
    dorvane::shell::ui::ClusterWindow* openPods()
    {
        auto* window = openDefault(makeApp());
        if (!window)
            return nullptr;
        window->resize(1280, 800);
        window->show();
        const bool ready = runUntil([&] {
            auto* table = podTable(*window);
            return connected(*window) && window->session()->usesPodWatcher() && table && table->isVisible() &&
                   table->model()->rowCount() >= 2;
        });
        return ready ? window : nullptr;
    }

    static dorvane::shell::ui::TableCentreView* centre(dorvane::shell::ui::ClusterWindow& window) { return window.findChild<dorvane::shell::ui::TableCentreView*>(); }

    static QTableView* podTable(dorvane::shell::ui::ClusterWindow& window)
    {
        auto* view = centre(window);
        return view ? view->shownTable()->findChild<QTableView*>() : nullptr;
    }

    // Clicks the table's first row and answers the name it shows.
    static std::string selectFirstPod(dorvane::shell::ui::ClusterWindow& window)
    {
        auto* table = podTable(window);
        const auto index = table->model()->index(0, 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
        if (!runUntil([&] { return window.selection().selectedPod().has_value(); }))
            return {};
        return window.selection().selectedPod()->name;
    }

    static QWidget* banner(dorvane::shell::ui::ClusterWindow& window) { return centre(window)->banners()->selectionBanner(); }

    static bool bannerSays(dorvane::shell::ui::ClusterWindow& window, const QString& text)
    {
        auto* shown = banner(window);
        return shown && shown->isVisible() && showsText(shown, text);
    }

    static void click(QWidget* root, const QString& button)
    {
        auto* found = findByName<QPushButton>(root, button);
        ASSERT_NE(found, nullptr) << button.toStdString();
        ASSERT_TRUE(found->isVisible()) << button.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
    }

    static dorvane::shell::ui::InspectorView* inspector(dorvane::shell::ui::ClusterWindow& window)
    {
        return findByName<dorvane::shell::ui::InspectorView>(&window, "Inspector column");
    }
};

TEST_F(ContentBannersTest, ADeletedPodIsExplainedItsNamesakeIsNotSelectedAndClearSelectionLetsItGo)
{
    auto* window = openPods();
    ASSERT_NE(window, nullptr);
    const std::string name = selectFirstPod(*window);
    ASSERT_FALSE(name.empty());
    const std::string uid = *window->selection().selectedRowID();
    ASSERT_TRUE(runUntil([&] { return inspector(*window)->isVisible(); }));
    EXPECT_EQ(banner(*window), nullptr) << "a shown pod needs no banner";

    ASSERT_TRUE(server.remove({{"", "pods"}, "default", name}));
    ASSERT_TRUE(runUntil([&] { return bannerSays(*window, missingText); }));
    EXPECT_FALSE(inspector(*window)->isVisible()) << "no stale inspector for a pod that is gone";
    EXPECT_EQ(window->selection().selectedRowID(), uid) << "the selection stays";
    QStringList offered;
    for (auto* button : banner(*window)->findChildren<QPushButton*>())
        if (button->isVisibleTo(banner(*window)))
            offered << button->text();
    EXPECT_EQ(offered, QStringList{"Clear selection"}) << "nothing else would bring it back";
    saveScreenshot(window, "pod-selection-not-in-results");

    // The same name again is another pod: it is listed, but not taken for the selection.
    const auto rows = podTable(*window)->model()->rowCount();
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                                   R"(","namespace":"default"},"spec":{"containers":[{"name":"app","image":"nginx"}]}})")
                    .as_object());
    ASSERT_TRUE(runUntil([&] { return podTable(*window)->model()->rowCount() == rows + 1; }));
    runFor(200);
    EXPECT_TRUE(bannerSays(*window, missingText));
    EXPECT_FALSE(inspector(*window)->isVisible());
    EXPECT_TRUE(podTable(*window)->selectionModel()->selectedRows().isEmpty()) << "the namesake is not selected";

    click(banner(*window), "Clear selection");
    ASSERT_TRUE(runUntil([&] { return banner(*window) == nullptr; }));
    EXPECT_EQ(window->selection().selectedRowID(), std::nullopt);
    EXPECT_FALSE(window->payloads().inspectorPresented.has_value()) << "nothing left to inspect";

    // A new click selects and opens the inspector as usual.
    EXPECT_FALSE(selectFirstPod(*window).empty());
    EXPECT_TRUE(runUntil([&] { return inspector(*window)->isVisible(); }));
}

TEST_F(ContentBannersTest, AFilteredOrOutOfScopePodIsExplainedAndTheBannersActionBringsItBack)
{
    auto* window = openPods();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(selectFirstPod(*window).empty());
    ASSERT_TRUE(runUntil([&] { return inspector(*window)->isVisible(); }));

    auto* filter = findByName<QLineEdit>(centre(*window)->shownTable(), "Filter");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "xyz");
    const QString hidden = "The selected Pod is hidden by the text filter. Clear the filter to see it.";
    ASSERT_TRUE(runUntil([&] { return bannerSays(*window, hidden); }));
    EXPECT_FALSE(inspector(*window)->isVisible());
    saveScreenshot(window, "pod-selection-hidden-by-filter");
    click(banner(*window), "Clear filter");
    ASSERT_TRUE(runUntil([&] { return banner(*window) == nullptr && inspector(*window)->isVisible(); }))
        << "the inspector comes back still open";
    EXPECT_TRUE(filter->text().isEmpty());

    const auto names = window->session()->namespaceNames();
    const auto other = std::find_if(names.begin(), names.end(), [](const auto& name) { return name != "default"; });
    ASSERT_NE(other, names.end());
    window->session()->selectNamespace(Scope::named(*other));
    const QString elsewhere = "The selected Pod is in another namespace. Switch scope to see it.";
    ASSERT_TRUE(runUntil([&] { return bannerSays(*window, elsewhere); }));
    EXPECT_FALSE(inspector(*window)->isVisible());
    saveScreenshot(window, "pod-selection-other-namespace");
    click(banner(*window), "Show selected namespace");
    ASSERT_TRUE(runUntil([&] { return window->session()->namespaceScope() == Scope::named("default"); }));
    ASSERT_TRUE(runUntil([&] { return banner(*window) == nullptr && inspector(*window)->isVisible(); }));
}

class ForbiddenNamespacesTest : public ContentBannersTest {};

TEST_F(ForbiddenNamespacesTest, AForbiddenNamespaceListIsReportedOverTheTable)
{
    kubetest::Fault forbidden = kubetest::Fault::withStatus(
        403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"namespaces is forbidden: User )"
             R"(\"admin\" cannot list resource \"namespaces\"","reason":"Forbidden","code":403})");
    server.setFault("/api/v1/namespaces", forbidden);
    auto* window = openDefault(makeApp());
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(runUntil([&] { return connected(*window) && centre(*window)->banners()->namespaceBanner(); }));
    auto* shown = centre(*window)->banners()->namespaceBanner();
    EXPECT_TRUE(showsText(shown, "Namespace discovery unavailable. Browse known namespaces where permitted."));
    ASSERT_TRUE(window->session()->namespaceDiscoveryError().has_value());
    EXPECT_EQ(shown->toolTip().toStdString(), *window->session()->namespaceDiscoveryError());
    EXPECT_FALSE(shown->toolTip().isEmpty());
    EXPECT_EQ(shown->accessibleDescription(), shown->toolTip()) << "the cause is spoken too";
    EXPECT_EQ(banner(*window), nullptr);
    saveScreenshot(window, "namespace-discovery-forbidden");
}

} // namespace
