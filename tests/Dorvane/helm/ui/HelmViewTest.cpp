// The Helm Releases mode of a cluster window, driven offscreen against the demo cluster of the test
// API server: the list pane's states, sorting, filter and refresh, and the release detail with its
// history, cards, Storage link and the values and manifest viewers.
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/ui/HelmDetail.h"
#include "Dorvane/helm/ui/HelmReleaseItems.h"
#include "Dorvane/helm/ui/HelmView.h"
#include "Dorvane/helm/ui/ManifestViewer.h"
#include "Dorvane/helm/ui/ReleaseDetail.h"
#include "Dorvane/helm/ui/ValuesViewer.h"
#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"
#include "tests/support/HelmReleaseSecret.h"
#include "tests/support/Json.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace dorvane::shell::testing {
namespace {

using helm::HelmModel;
using helm::ui::HelmView;

// Matches the accessible name or the visible text and passes over hidden buttons, so a null result
// also means that the button exists but is not on show. The first match wins if several share a
// name.
QPushButton* releaseButtonNamed(QWidget* root, const QString& name)
{
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->isVisibleTo(root) && (button->accessibleName() == name || button->text() == name))
            return button;
    return nullptr;
}

// Fixture for a cluster window in Helm mode. A test seeds releases and sets faults first, then
// calls `openReleases`, which fills `window`; `scope` and `openStorage` read through that pointer
// and must come after it. The pane and the detail are then driven by mouse and keys, and
// `runUntil` waits for the server's answers to show.
class HelmViewTest : public ShellBench {
protected:
    ui::ClusterWindow* window = nullptr;

    HelmView* openReleases()
    {
        // The predicate makes the opening wait until the Helm view exists. If no window came up
        // the result is null, which tests check before using the pane.
        window = openInMode(WindowMode::helm, Qt::Key_3, {1400, 860},
                            [](ui::ClusterWindow& shown) { return shown.helmView() != nullptr; });
        return window ? window->helmView() : nullptr;
    }
    void scope(const std::optional<std::string>& ns)
    {
        // No namespace given means all namespaces, not the window's default one.
        window->session()->selectNamespace(ns ? ClusterSession::NamespaceScope::named(*ns)
                                              : ClusterSession::NamespaceScope::all());
    }
    bool loaded(HelmView* pane) { return pane->model().state() == HelmModel::LoadState::loaded(); }
    // Counts the rows of the table's own model, so a filter lowers the number even though the
    // ledger still holds every release.
    int rows(HelmView* pane) const { return pane->table()->model()->rowCount(); }
    QString cell(HelmView* pane, int row, int column) const
    {
        // Rows are addressed as displayed, after sorting and filtering: the same release can sit
        // at another row once the header is clicked.
        return pane->table()->model()->index(row, column).data().toString();
    }
    std::size_t listRequests() const
    {
        std::size_t n = 0;
        // Matches the cluster-wide path exactly. A list read for a single namespace goes to
        // another path and is not counted, so the number is meaningful under all namespaces.
        for (const auto& r : server.requests())
            n += r.path == "/api/v1/secrets" ? 1 : 0;
        return n;
    }
    // Clicks the Storage link, which must name `secretName`, and waits for the Secrets table to
    // select the row of `uid`.
    void openStorage(const std::string& secretName, const std::string& uid)
    {
        // Looked up again at each use, because the overview holding the link may be redrawn while
        // the wait runs and a kept pointer would then dangle.
        const auto link = [&] { return findByName<components::ui::ObjectLink>(window, "Storage"); };
        ASSERT_TRUE(runUntil([&] { return link() && link()->text().toStdString() == secretName; }))
            << (link() ? link()->text().toStdString() : "no link");
        auto* storage = link();
        QTest::mouseClick(storage, Qt::LeftButton);
        // Following the link leaves Helm mode and the window gives up its Helm view. Callers must
        // fetch the view anew before touching a pane again.
        ASSERT_TRUE(runUntil([&] { return window->helmView() == nullptr; }));
        ASSERT_TRUE(window->session()->selectedKind());
        EXPECT_EQ(window->session()->selectedKind()->id(), "secrets");
        // The row can be selected only after the Secrets table has listed it, so this is waited
        // for instead of checked at once.
        EXPECT_TRUE(runUntil([&] { return window->selection().selectedRowID() == uid; }))
            << window->selection().selectedRowID().value_or("(none)");
    }
    // One revision of a release in "default", beside the demo's, of a chart named as the release.
    static kubetest::HelmReleaseSpec defaultSpec(const std::string& name)
    {
        kubetest::HelmReleaseSpec spec;
        spec.name = name;
        spec.namespaceName = "default";
        spec.chartName = name;
        spec.chartVersion = "0.1.0";
        return spec;
    }
    void seedDefaultRelease(const std::string& name)
    {
        // The chart name is replaced, so default/web shows hello-0.1.0 and differs from the demo's
        // shop/web, with which it shares its release name.
        auto spec = defaultSpec(name);
        spec.chartName = "hello";
        spec.firstDeployed = spec.lastDeployed = "2026-12-01T10:00:00.000000001Z";
        server.seed(kubetest::helmReleaseSecret(kubetest::helmReleaseRecord(spec), "2026-12-01T10:00:00Z"));
    }
};

TEST_F(HelmViewTest, ListsTheReleasesOfTheScopeWithItsStatesSortAndFilter)
{
    seedDefaultRelease("web");
    // Holds back one answer for 1.5 seconds so that the reading state lasts long enough to be seen
    // and captured. With `times` at 1, later reads of the namespace are not delayed. The fault has
    // to be set before the window opens, as opening starts the first read.
    kubetest::Fault slow;
    slow.delayBeforeHead = std::chrono::milliseconds(1500);
    slow.times = 1;
    server.setFault("/api/v1/namespaces/default/secrets", slow);
    auto* pane = openReleases();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsText(pane, "Reading the release ledger\u2026"));
    dorvane::test::saveInBothAppearances(window, "helm", "reading");

    // The window's namespace ("default") holds one release.
    ASSERT_TRUE(runUntil([&] { return loaded(pane) && rows(pane) == 1; }));
    ASSERT_TRUE(runUntil([&] { return pane->statusText().startsWith("1 release \u00b7 refreshed "); }))
        << pane->statusText().toStdString();
    EXPECT_TRUE(pane->statusText().endsWith(" ago"));
    auto* namespaceButton = findByName<QToolButton>(window, "Namespace");
    ASSERT_NE(namespaceButton, nullptr);
    EXPECT_TRUE(namespaceButton->isEnabled());
    EXPECT_EQ(namespaceButton->toolTip(), "Scope the release list by namespace");

    // A namespace without a ledger.
    scope("kube-system");
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "No Helm releases"); }));
    // The age reads 0s because the text is checked straight after the load finishes.
    EXPECT_EQ(pane->statusText(), "0 releases \u00b7 refreshed 0s ago");
    saveScreenshot(window, "helm-empty");

    // All namespaces: the demo's five and the one in default, by name, equal names by id.
    scope(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return loaded(pane) && rows(pane) == 6; }));
    // The rows arrive first; the chart shows a dash until it is known. Without this second wait
    // the chart and version checks below could run too early.
    ASSERT_TRUE(runUntil([&] { return cell(pane, 5, helm::ui::HelmReleaseItems::chart) != "\u2014"; }));
    QStringList names;
    for (int row = 0; row < rows(pane); ++row)
        names << pane->table()->model()->index(row, 0).data(helm::ui::HelmReleaseItems::namespaceRole).toString() + "/" +
                     cell(pane, row, 0);
    // Sorted by release name across namespaces, not by namespace. The two called web tie, and
    // their ids decide: default/web comes before shop/web, which puts the latter in row 5.
    EXPECT_EQ(names.join(","), "shop/api,shop/cache,monitoring/grafana,monitoring/node-exporter,default/web,shop/web");
    const int web = 5;
    EXPECT_EQ(cell(pane, web, helm::ui::HelmReleaseItems::revision), "12");
    EXPECT_EQ(cell(pane, web, helm::ui::HelmReleaseItems::chart), "web-1.4.6");
    EXPECT_EQ(cell(pane, web, helm::ui::HelmReleaseItems::appVersion), "1.27");
    EXPECT_TRUE(pane->table()->model()->index(web, 0).data(Qt::AccessibleTextRole).toString().startsWith(
        "web, in shop, chart web-1.4.6, revision 12, deployed, updated "));
    dorvane::test::saveInBothAppearances(window, "helm", "releases");
    EXPECT_EQ(dorvane::test::unreadableGlyphs(window, {pane->refreshButton()}), std::vector<std::string>{});

    // Sorting by Status: alphabetical, not by severity; again reverses.
    auto* header = pane->table()->horizontalHeader();
    // The click goes to the header's viewport, the widget that receives the mouse in a Qt scroll
    // area. Ten pixels past the section's left edge lies inside the Status column whatever the
    // widths of the columns before it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(helm::ui::HelmReleaseItems::status) + 10, header->height() / 2));
    EXPECT_EQ(cell(pane, 0, helm::ui::HelmReleaseItems::status), "deployed");
    EXPECT_EQ(cell(pane, rows(pane) - 1, helm::ui::HelmReleaseItems::status), "uninstalled");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(helm::ui::HelmReleaseItems::status) + 10, header->height() / 2));
    EXPECT_EQ(cell(pane, 0, helm::ui::HelmReleaseItems::status), "uninstalled");

    // The filter: by chart too; a miss offers to clear it.
    QTest::keyClicks(pane->searchField(), "redis");
    // "redis" is not in the release's name, cache, so the row that stays proves the chart is
    // searched as well.
    ASSERT_EQ(rows(pane), 1);
    EXPECT_EQ(cell(pane, 0, 0), "cache");
    EXPECT_TRUE(pane->statusText().startsWith("6 releases")) << "the count counts every release";
    // Typed after the text already in the field, which makes the filter "redis-nothing" and
    // matches no release.
    QTest::keyClicks(pane->searchField(), "-nothing");
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "No releases match"); }));
    saveScreenshot(window, "helm-no-match");
    auto* placeholder = pane->findChild<components::ui::EmptyState*>();
    ASSERT_NE(placeholder->primaryButton(), nullptr);
    // The placeholder's button empties the search field itself, so all six rows return and the
    // button goes away with the placeholder.
    QTest::mouseClick(placeholder->primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(pane->searchField()->text().isEmpty());
    EXPECT_EQ(releaseButtonNamed(pane, "Clear search"), nullptr);
    EXPECT_EQ(rows(pane), 6);

    // Ctrl+R reads the ledger again; an unchanged ledger fetches no payload.
    const auto before = listRequests();
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    // Being loaded is not enough as a sign, since the pane is loaded before the key is pressed.
    // The request count going up by exactly one shows that a new read took place.
    ASSERT_TRUE(runUntil([&] { return listRequests() == before + 1 && loaded(pane); }));

    // Denied, then failed with Retry.
    server.setFault("/api/v1/secrets", kubetest::Fault::withStatus(
                                           403, R"({"kind":"Status","message":"secrets is forbidden: no","code":403})"));
    QTest::mouseClick(pane->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "Access denied"); }));
    // The second line is the `message` of the server's Status body, shown below the pane's own
    // explanation.
    EXPECT_TRUE(showsText(pane, "Reading Helm releases needs get/list on Secrets \u2014 the ledger lives in "
                                "sh.helm.release.v1.* Secrets.\nsecrets is forbidden: no"));
    // `placeholder` is the widget found earlier: the pane reuses one for its empty, denied and
    // failed states, and the button comes and goes with the state.
    EXPECT_EQ(placeholder->primaryButton(), nullptr) << "no actions";
    dorvane::test::saveInBothAppearances(window, "helm", "denied");
    server.setFault("/api/v1/secrets", kubetest::Fault::withStatus(500, "etcd unavailable"));
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "Couldn't list releases"); }));
    // This body is no Status object, so the code and the raw text are shown instead.
    EXPECT_TRUE(showsText(pane, "HTTP 500: etcd unavailable"));
    saveScreenshot(window, "helm-error");
    // The faults must be gone before Retry is clicked, or the new read would meet the 500 again.
    server.clearFaults();
    ASSERT_NE(placeholder->primaryButton(), nullptr);
    EXPECT_EQ(placeholder->primaryButton()->text(), "Retry");
    QTest::mouseClick(placeholder->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return loaded(pane) && rows(pane) == 6; }));
}

TEST_F(HelmViewTest, TheDetailShowsHistoryCardsValuesAndManifest)
{
    auto* pane = openReleases();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    auto* detail = window->helmDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(showsText(detail, "No release selected"));
    scope("shop");
    ASSERT_TRUE(runUntil([&] { return loaded(pane) && rows(pane) == 3; }));

    // Select shop/web in the table.
    pane->table()->selectRow(2);
    // Sorted by name, the scope lists api, cache and web, so row 2 is shop/web and row 1, used
    // further down, is shop/cache.
    ASSERT_EQ(model.selectedID(), "shop/web");
    // The notes are part of the release record, so their card marks the point where the record has
    // been read and the texts below can be checked.
    ASSERT_TRUE(runUntil([&] { return showsText(detail, "Notes"); }));
    EXPECT_TRUE(showsText(detail, "History"));
    EXPECT_TRUE(showsText(detail, "shop \u00b7 web-1.4.6"));
    EXPECT_TRUE(showsText(detail, "web-1.4.6") || showsText(detail, "web"));
    EXPECT_TRUE(showsText(detail, "Upgrade complete"));
    EXPECT_TRUE(showsText(detail, "The shop's web front"));
    auto* release = detail->releaseDetail();
    ASSERT_NE(release, nullptr);

    // Changes that leave the shown release as it was keep its overview: a refresh of the unchanged
    // ledger, another values source, another release's payload.
    const QPointer<QWidget> overview = release->overviewArea()->widget();
    ASSERT_NE(overview, nullptr);
    const auto refreshed = model.lastRefresh();
    QTest::mouseClick(pane->refreshButton(), Qt::LeftButton);
    // The pane was loaded before the click too, so the changed refresh time is what proves that
    // the ledger was read again.
    ASSERT_TRUE(runUntil([&] { return loaded(pane) && model.lastRefresh() != refreshed; }));
    // Switched away and back, so that two change notices go out while the source ends where it
    // began.
    model.setValuesSource(HelmModel::ValuesSource::defaults);
    model.setValuesSource(HelmModel::ValuesSource::supplied);
    // Stored under an identifier that belongs to no listed revision, so the release on display has
    // no reason to redraw.
    model.storePayload(std::make_shared<const helm::HelmReleasePayload>(), "elsewhere");
    // Gives a rebuild queued on the event loop time to happen. Compared at once, the widget would
    // still be the old one even if a rebuild were pending.
    runFor(100);
    EXPECT_EQ(release->overviewArea()->widget(), overview.data()) << "the overview was built again";

    // The overview is drawn anew when the shown release changes: its rows are looked up just before use.
    const auto historyRows = [&](const QString& prefix) {
        std::vector<QPushButton*> rows;
        for (auto* button : detail->releaseDetail()->findChildren<QPushButton*>())
            if (button->accessibleName().startsWith(prefix))
                rows.push_back(button);
        return rows;
    };
    auto history = historyRows("Revision ");
    // One row for each revision, newest first: index 0 is revision 12, and index 9 is 12 - 9 = 3.
    ASSERT_EQ(history.size(), 12u);
    EXPECT_TRUE(history[0]->accessibleName().endsWith(", on display"));
    dorvane::test::saveInBothAppearances(window, "helm", "detail");

    // An older revision: the tag, then back to the newest.
    history = historyRows("Revision ");
    ASSERT_EQ(history.size(), 12u);
    QTest::mouseClick(history[9], Qt::LeftButton); // v3
    EXPECT_EQ(model.selectedRevision(), 3);
    ASSERT_TRUE(runUntil([&] { return showsText(detail, "viewing v3"); }));
    EXPECT_TRUE(overview.isNull()) << "another revision on display draws the overview anew";
    // 1.25 belongs to the older revision, where the newest has 1.27. It is waited for separately
    // from the tag, since the record behind it may arrive later.
    ASSERT_TRUE(runUntil([&] { return showsText(detail, "1.25"); }));
    saveScreenshot(window, "helm-detail-older");
    history = historyRows("Revision 12");
    // The prefix is long enough to be unique. "Revision 1" would also match 10, 11 and 12.
    ASSERT_EQ(history.size(), 1u);
    QTest::mouseClick(history[0], Qt::LeftButton);
    // Picking the newest row clears the choice instead of pinning revision 12: an empty
    // `selectedRevision` stands for the newest one.
    EXPECT_FALSE(model.selectedRevision());
    ASSERT_TRUE(runUntil([&] { return !showsText(detail, "viewing v3"); }));

    // Values through the tab command (Ctrl+2): the YAML and its exact copy, then the defaults.
    focus(window);
    // The window is focused first, because a shortcut is delivered through the active window.
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(model.detailTab(), HelmModel::DetailTab::values);
    auto* values = detail->releaseDetail()->valuesViewer();
    // The copy button appears once there are values to copy, so it serves as the sign that the
    // viewer is filled.
    ASSERT_TRUE(runUntil([&] { return values->copyButton()->isVisibleTo(values); }));
    // Kept as a copy for the rest of the test. The manifest and Storage checks still use it after
    // the selection has moved to another release and back.
    const auto web = model.displayedRevision(*model.selectedRelease());
    const QString supplied = QString::fromStdString(*model.renderValues(web, HelmModel::ValuesSource::supplied));
    EXPECT_TRUE(supplied.contains("host: shop.example.com"));
    // The viewer and the clipboard are both compared with the model's rendering, so neither may
    // reformat the YAML.
    EXPECT_EQ(values->valuesText()->text(), supplied);
    QTest::mouseClick(values->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), supplied);
    dorvane::test::saveInBothAppearances(window, "helm", "values");
    for (auto* button : values->findChildren<QToolButton*>())
        if (button->text() == "Chart defaults")
            QTest::mouseClick(button, Qt::LeftButton);
    // The click has to reach the model, which holds the chosen source. The text follows afterwards
    // and is waited for.
    ASSERT_EQ(model.valuesSource(), HelmModel::ValuesSource::defaults);
    ASSERT_TRUE(runUntil([&] { return values->valuesText()->text().contains("replicaCount: 1"); }));

    // The cache was installed without overrides: the source chosen stays, the placeholder per source.
    model.setValuesSource(HelmModel::ValuesSource::supplied);
    pane->table()->selectRow(1);
    // The source was set back to supplied just before, as the previous step left it on the
    // defaults. The cache has no overrides, so this is the case with nothing to show and nothing
    // to copy.
    ASSERT_EQ(model.selectedID(), "shop/cache");
    ASSERT_TRUE(runUntil([&] { return showsText(detail, "No user-supplied values"); }));
    EXPECT_FALSE(values->copyButton()->isVisibleTo(values));
    EXPECT_EQ(model.detailTab(), HelmModel::DetailTab::values) << "the tab stays across releases";

    // The manifest of web: three objects, the copy is the manifest as recorded.
    pane->table()->selectRow(2);
    QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
    ASSERT_EQ(model.detailTab(), HelmModel::DetailTab::manifest);
    auto* manifest = detail->releaseDetail()->manifestViewer();
    // The count covers the whole manifest and does not depend on which blocks have been built.
    ASSERT_TRUE(runUntil([&] { return manifest->countLabel()->text() == "3 rendered objects"; }));
    // The blocks in view are built once the page is laid out.
    EXPECT_TRUE(runUntil([&] { return showsText(manifest, QString::fromUtf8("Deployment \u00b7 web")); }));
    EXPECT_TRUE(showsText(manifest, "web/templates/deployment.yaml"));
    QTest::mouseClick(manifest->copyButton(), Qt::LeftButton);
    // Compared with the recorded text, separators and source comments included, rather than with
    // the text of the blocks on display.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *model.manifestText(web));
    dorvane::test::saveInBothAppearances(window, "helm", "manifest");

    // The Storage link opens the release's Secret in the window: the Secrets table of the
    // window's scope, with the Secret selected once its row is listed.
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    // The Storage link sits on the overview, so that tab must be in front before the link can be
    // clicked.
    ASSERT_EQ(model.detailTab(), HelmModel::DetailTab::overview);
    openStorage("sh.helm.release.v1.web.v12", web.uid);
    // The Secret lies in the namespace already in scope, so following the link has nothing to
    // widen.
    EXPECT_EQ(window->session()->namespaceScope(), ClusterSession::NamespaceScope::named("shop"));

    // Under all namespaces the Secret is listed as it is: the scope stays, as every link to an
    // object leaves it.
    QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    // The earlier link closed the Helm view, so from here on it is fetched from the window instead
    // of through `pane`.
    ASSERT_TRUE(runUntil([&] { return window->helmView() != nullptr; }));
    scope(std::nullopt);
    // Five and not six: this test seeds no release of its own in default.
    ASSERT_TRUE(runUntil([&] { return loaded(window->helmView()) && rows(window->helmView()) == 5; }));
    // Selected through the model by id, which does not depend on a row number. `model` is the
    // reference taken at the start, so the test relies on the model outliving the view that was
    // closed.
    model.setSelectedID("monitoring/grafana");
    const auto grafana = model.displayedRevision(*model.selectedRelease());
    openStorage(grafana.secretName, grafana.uid);
    EXPECT_EQ(window->session()->namespaceScope(), ClusterSession::NamespaceScope::all());
}

TEST_F(HelmViewTest, ALargeManifestBuildsItsDocumentsAsTheyComeIntoView)
{
    auto spec = defaultSpec("big");
    // 400 small objects make a page far taller than the window, so most of them start out of view.
    // The number in the name tells the first, middle and last apart below.
    for (int i = 0; i < 400; ++i)
        spec.manifest += "---\n# Source: big/templates/cm.yaml\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: cm-" +
                         std::to_string(i) + "\ndata:\n  a: \"1\"\n  b: \"2\"\n  c: \"3\"\n";
    server.seed(kubetest::helmReleaseSecret(kubetest::helmReleaseRecord(spec), "2026-12-01T10:00:00Z"));
    auto* pane = openReleases();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return loaded(pane) && rows(pane) == 1; }));
    auto& model = pane->model();
    pane->table()->selectRow(0);
    // The tab is set on the model, and the detail may not exist yet at this point; the wait below
    // covers its creation.
    model.setDetailTab(HelmModel::DetailTab::manifest);
    auto* detail = window->helmDetail();
    ASSERT_TRUE(runUntil([&] { return detail->releaseDetail() != nullptr; }));
    auto* manifest = detail->releaseDetail()->manifestViewer();
    ASSERT_TRUE(runUntil([&] { return manifest->countLabel()->text() == "400 rendered objects"; }));
    ASSERT_TRUE(runUntil([&] { return showsText(manifest, QString::fromUtf8("ConfigMap \u00b7 cm-0")); }));
    // Lets any further building finish first, so that the count is not taken halfway through.
    runFor(100);
    const auto builtFirst = manifest->builtBlockCount();
    EXPECT_GT(builtFirst, 0u);
    // 80 of 400 is a loose ceiling rather than the exact number, which depends on the window's
    // height and the fonts.
    EXPECT_LT(builtFirst, 80u) << "only the blocks about the view are built";
    EXPECT_FALSE(showsText(manifest, QString::fromUtf8("ConfigMap \u00b7 cm-399")));
    dorvane::test::saveInBothAppearances(window, "helm", "manifest-large-top");

    // Scrolled to the end: the last documents are built, the ones passed over are not.
    auto* bar = manifest->documentsArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(runUntil([&] {
        bar->setValue(bar->maximum()); // the end moves as blocks take their real height
        return showsText(manifest, QString::fromUtf8("ConfigMap \u00b7 cm-399"));
    }));
    // Counts the blocks built at the top together with those at the end. Building everything
    // passed over would bring it to 400, and cm-200, halfway down, would then be found.
    EXPECT_LT(manifest->builtBlockCount(), 200u);
    EXPECT_FALSE(showsText(manifest, QString::fromUtf8("ConfigMap \u00b7 cm-200")));
    dorvane::test::saveInBothAppearances(window, "helm", "manifest-large-end");
    QTest::mouseClick(manifest->copyButton(), Qt::LeftButton);
    // The copy comes from the text of the record, so blocks that were never built are still in it.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), spec.manifest) << "the copy is the whole manifest";
}

TEST_F(HelmViewTest, ARecordThatCannotBeDecodedSaysWhatIsWrongWithIt)
{
    auto secret = kubetest::helmReleaseSecret(kubetest::helmReleaseRecord(defaultSpec("broken")), "2026-12-01T10:00:00Z");
    // Just the record is replaced; the Secret's labels stay good. The text is encoded twice, so
    // both base64 layers decode and the failure comes from the gzip check.
    secret["data"].as_object()["release"] = kubetest::json::base64(kubetest::json::base64("plain text, not gzip at all"));
    server.seed(secret);
    auto* pane = openReleases();
    ASSERT_NE(pane, nullptr);
    // The release is still listed, because the list is built from the Secret's labels and does not
    // need the record to decode.
    ASSERT_TRUE(runUntil([&] { return loaded(pane) && rows(pane) == 1; }));
    pane->table()->selectRow(0);
    auto* detail = window->helmDetail();
    ASSERT_TRUE(runUntil([&] {
        // The reason after the colon is the same sentence the record format gives for data without
        // a gzip header.
        return showsText(detail, "Couldn't decode this revision: The release record is not gzip-compressed.");
    }));
    // The overview is shorter than its page: the room is left below the cards, not shared out to them.
    auto* history = findByName<components::ui::ContentCard>(detail, "History");
    ASSERT_NE(history, nullptr);
    // The card keeps its preferred height. If the layout stretched the cards to fill the page, it
    // would be taller than its size hint.
    EXPECT_EQ(history->height(), history->sizeHint().height());
    dorvane::test::saveInBothAppearances(window, "helm", "undecodable");
    pane->model().setDetailTab(HelmModel::DetailTab::values);
    // The values tab reports the same failure, with the heading and the reason as separate texts.
    ASSERT_TRUE(runUntil([&] { return showsText(detail, "Couldn't decode this revision"); }));
    EXPECT_TRUE(showsText(detail, "The release record is not gzip-compressed."));
}

} // namespace
} // namespace dorvane::shell::testing
