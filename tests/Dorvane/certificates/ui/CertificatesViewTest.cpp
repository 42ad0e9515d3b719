// The Certificates mode of a cluster window (Ctrl+Alt+2), driven offscreen against the demo cluster
// of the test API server: the inventory pane's states, summary, horizon, coverage, search and sort;
// the detail of each kind of record with its probe; and the manual probe form.
#include "Dorvane/certificates/CertificatesModel.h"
#include "Dorvane/certificates/ui/CertificateDetailView.h"
#include "Dorvane/certificates/ui/CertificateItems.h"
#include "Dorvane/certificates/ui/CertificatesView.h"
#include "Dorvane/certificates/ui/ExpiryHorizonBand.h"
#include "Dorvane/certificates/ui/ManualProbeForm.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/MonoText.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"
#include "tests/Platform/x509/TestCertificates.h"
#include "tests/support/subresources/PortBackends.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QToolButton>


namespace dorvane::shell::testing {
namespace {

using certificates::CertificatesModel;
using certificates::ui::CertificateItems;
using certificates::ui::CertificatesView;

// Each test sets its server faults or kubeconfig first and then calls openInventory, which starts
// the window and with it the scan. From there the helpers read what the table's model and the
// widgets show, and the tests wait with runUntil, since scans, selections and probes all finish
// through the event loop.
class CertificatesViewTest : public ShellBench {
protected:
    // Null until openInventory has run, so a test must not touch it earlier.
    ui::ClusterWindow* window = nullptr;

    // Gives null when the window did not open, which each test asserts before going on. A pane
    // that is returned may still be reading its sources, so a test that needs rows waits for
    // tableShown as well.
    CertificatesView* openInventory()
    {
        window = openInMode(WindowMode::certificates, Qt::Key_2, {1500, 900},
                            [](ui::ClusterWindow& shown) { return shown.certificatesView() != nullptr; });
        return window ? window->certificatesView() : nullptr;
    }
    // Counts the rows of the model the table shows, so a search lowers it. The number of all
    // records is in the model's summaryCounts.
    static int rows(CertificatesView* pane) { return pane->table()->model()->rowCount(); }
    // `row` is a position in the present sort order and not a fixed record. An index outside the
    // table gives an empty string, so a wrong row fails a comparison instead of crashing.
    static QString cell(CertificatesView* pane, int row, int column)
    {
        return pane->table()->model()->index(row, column).data().toString();
    }
    // Visibility is asked relative to the pane, so the answer does not depend on whether the
    // widgets above the pane are shown.
    static bool tableShown(CertificatesView* pane) { return pane->table()->isVisibleTo(pane) && rows(pane) > 0; }
    // The click goes to the header's viewport, which is the widget that receives mouse events in a
    // Qt scroll area. It lands 10 pixels into the section and halfway down, so the column has to
    // be scrolled into view and wider than that.
    static void clickHeader(CertificatesView* pane, int column)
    {
        auto* header = pane->table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    // The rightmost column of pixels the table's delegate inks when it draws `index` in a cell
    // `width` wide, on a canvas that reaches well past the cell; -1 when it inks none.
    static int rightmostInk(QTableView* table, const QModelIndex& index, int width)
    {
        const int height = table->rowHeight(index.row());
        // The canvas goes on for 300 pixels past the cell and starts fully transparent, so any
        // pixel with alpha was painted by the delegate, and paint that spills over the cell's edge
        // is still seen.
        QImage image(width + 300, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionViewItem option;
        option.initFrom(table);
        // Enabled is the only state set, because a selected or hovered cell could be filled right
        // across and the fill would count as ink.
        option.state = QStyle::State_Enabled;
        option.rect = QRect(0, 0, width, height);
        option.widget = table;
        {
            // The painter lives in its own block so that it has ended before the pixels are read.
            QPainter painter(&image);
            table->itemDelegate()->paint(&painter, option, index);
        }
        // The scan runs from the right, so the first column with ink is the answer. For a cell 60
        // wide it starts at 359; a result of 75 would mean the drawing ran past the last column,
        // 59.
        for (int x = image.width() - 1; x >= 0; --x)
            for (int y = 0; y < height; ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return x;
        return -1;
    }
    // The verdict chip of the probe result `root` shows; empty without one.
    static QString shownVerdict(QWidget* root)
    {
        if (!root)
            return {};
        for (auto* chip : root->findChildren<components::ui::StatusChip*>("probeVerdict"))
            if (chip->isVisibleTo(root))
                return chip->text();
        return {};
    }
};

TEST_F(CertificatesViewTest, ThePaneReadsEverySourceAndShowsTheInventory)
{
    // The Secrets answer is held back for 1.5 seconds so that the reading state lasts long enough
    // to be checked and captured. It applies to one request only, so the rescans later in this
    // test are not slowed. It has to be set before the pane opens, because opening starts the
    // scan.
    kubetest::Fault slow;
    slow.delayBeforeHead = std::chrono::milliseconds(1500);
    slow.times = 1;
    server.setFault("/api/v1/secrets", slow);
    auto* pane = openInventory();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "Reading certificate sources\u2026"); }, 5000));
    EXPECT_FALSE(pane->summaryBlock()->isVisibleTo(pane));
    dorvane::test::saveInBothAppearances(window, "certificates", "reading");

    // Every namespace is scanned: the picker says so and stays put.
    auto* namespaceButton = findByName<QToolButton>(window, "Namespace");
    ASSERT_NE(namespaceButton, nullptr);
    EXPECT_FALSE(namespaceButton->isEnabled());
    EXPECT_EQ(namespaceButton->toolTip(), "The certificates view scans every namespace");

    ASSERT_TRUE(runUntil([&] { return tableShown(pane); }));
    auto& model = pane->model();
    // The default order: expired first, then the critical ones, soonest first.
    EXPECT_EQ(cell(pane, 0, CertificateItems::status), "Expired");
    EXPECT_EQ(cell(pane, 0, CertificateItems::certificate), "legacy-metrics-tls");
    EXPECT_EQ(cell(pane, 0, CertificateItems::expires), "3 d ago");
    EXPECT_EQ(cell(pane, 1, CertificateItems::status), "0\u20137 days");
    EXPECT_EQ(cell(pane, 1, CertificateItems::certificate), "storefront-tls");
    EXPECT_EQ(cell(pane, 1, CertificateItems::issuer), "Demo Issuing CA");
    EXPECT_EQ(cell(pane, 1, CertificateItems::source), "TLS Secret");
    // The accessible text says in words what the status cell shows as "0–7 days". Only its start
    // is compared, since the expiry date after it depends on the day of the run.
    EXPECT_TRUE(pane->table()->model()->index(1, CertificateItems::certificate).data(Qt::AccessibleTextRole).toString()
                    .startsWith("storefront-tls, in shop, TLS Secret, not expired, at most 7 days remaining, expires "));
    // The total can be compared with the visible rows because no search is set yet.
    const auto summary = model.summaryCounts();
    EXPECT_EQ(summary.total, rows(pane));
    EXPECT_EQ(summary.expired, 1);
    // The numbers come from the model, so this checks the wording and that each count stands in
    // its own place. The expired count is written out as 1, as asserted just above.
    EXPECT_EQ(pane->statStrip()->accessibleName().toStdString(),
              std::to_string(summary.total) + " certificates monitored: 1 expired, " + std::to_string(summary.critical) +
                  " not expired, at most 7 days remaining, " + std::to_string(summary.warning) +
                  " more than 7 and at most 28 days remaining, " + std::to_string(summary.stale) +
                  " stale serving suspects, " + std::to_string(summary.drift) + " bundle drifts.");
    EXPECT_TRUE(pane->horizon()->summaryText().startsWith("Expiry horizon: "));
    EXPECT_TRUE(pane->horizon()->summaryText().contains(", 1 already expired"));
    EXPECT_FALSE(pane->horizon()->markers().empty());
    EXPECT_TRUE(pane->lastScanText().startsWith("scanned ")) << pane->lastScanText().toStdString();
    // The coverage entries are found by object name, so renaming one in the view has to be
    // followed here.
    auto* crs = pane->coverageRow()->findChild<QWidget*>("coverage-crs");
    ASSERT_NE(crs, nullptr);
    EXPECT_EQ(crs->accessibleName(), "Certificate CRs: 4 read from Certificate CRs");
    dorvane::test::saveInBothAppearances(window, "certificates", "inventory");
    EXPECT_EQ(dorvane::test::unreadableGlyphs(window, {pane->rescanButton(), pane->probeEndpointButton()}),
              std::vector<std::string>{});

    // A findings cell draws whole chips inside its column, however narrow, and counts those that do
    // not fit; its tooltip names them all.
    int busiest = 0;
    // Finds the row with the most findings. Ties keep the earlier row, because only a larger count
    // replaces it.
    for (int row = 0; row < rows(pane); ++row)
        if (pane->items()->chipsOf(row).size() > pane->items()->chipsOf(busiest).size())
            busiest = row;
    // With fewer than two chips the narrow cells would have nothing to leave out, and the widths
    // below would prove nothing.
    ASSERT_GE(pane->items()->chipsOf(busiest).size(), 2U);
    const auto findingsCell = pane->table()->model()->index(busiest, CertificateItems::findings);
    for (const auto& chip : pane->items()->chipsOf(busiest))
        EXPECT_TRUE(findingsCell.data(Qt::ToolTipRole).toString().contains(QString::fromStdString(chip.text))) << chip.text;
    // Two bounds hold at every width: some ink, so that even 60 pixels show a chip or a count, and
    // none at or beyond the cell's width, so that nothing runs into the next column.
    for (const int width : {600, 150, 60}) {
        const int ink = rightmostInk(pane->table(), findingsCell, width);
        EXPECT_GE(ink, 0) << "a cell " << width << " wide shows nothing";
        EXPECT_LT(ink, width) << "a cell " << width << " wide";
    }
    // Ink beyond 150 pixels shows that the wide cell uses its extra room. Without this check, a
    // delegate that drew a single chip at every width would pass.
    EXPECT_GT(rightmostInk(pane->table(), findingsCell, 600), 150) << "a wide cell shows every chip";

    // Ctrl+F reaches the filter.
    focus(window);
    // The focus is put in the table first, so finding it in the search field afterwards proves
    // that the shortcut moved it.
    pane->table()->setFocus();
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(pane->searchField()->hasFocus());

    // Spaces keep every row, with Clear shown; a word narrows; a miss offers to clear.
    const int all = rows(pane);
    // The field is then not empty, which is enough to show Clear, though spaces alone filter
    // nothing out.
    QTest::keyClicks(pane->searchField(), "   ");
    EXPECT_EQ(rows(pane), all);
    EXPECT_TRUE(pane->clearSearchButton()->isVisibleTo(pane));
    pane->searchField()->clear();
    EXPECT_FALSE(pane->clearSearchButton()->isVisibleTo(pane));
    QTest::keyClicks(pane->searchField(), "payments");
    EXPECT_GT(rows(pane), 0);
    EXPECT_LT(rows(pane), all);
    // The items' rows are numbered in the table's order, so row n of one is row n of the other.
    // The selection check further down relies on this too.
    for (int row = 0; row < rows(pane); ++row)
        EXPECT_TRUE(pane->items()->rows()[std::size_t(row)].matches("payments"));
    EXPECT_EQ(model.summaryCounts().total, all) << "the summary counts every record";
    // The keys are added to the word already typed, so the search becomes "payments-nothing".
    QTest::keyClicks(pane->searchField(), "-nothing");
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "No certificates match"); }, 2000))
        << rows(pane) << " rows for " << pane->searchField()->text().toStdString();
    saveScreenshot(window, "certificates-no-match");
    auto* placeholder = pane->findChild<components::ui::EmptyState*>();
    ASSERT_NE(placeholder->primaryButton(), nullptr);
    // The button under the message has to empty the field itself, and not just bring the rows
    // back, so both are checked after it.
    QTest::mouseClick(placeholder->primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(pane->searchField()->text().isEmpty());
    EXPECT_EQ(rows(pane), all);

    // A column sort, reversed by a second click; Findings does not sort.
    clickHeader(pane, CertificateItems::certificate);
    // The names are kept in ascending order and serve as the reference for both checks below: the
    // second click must bring the last name to the top, and a click on Findings must leave it
    // there.
    QStringList names;
    for (int row = 0; row < rows(pane); ++row)
        names << cell(pane, row, CertificateItems::certificate);
    EXPECT_EQ(names.first(), "cert-manager-webhook");
    clickHeader(pane, CertificateItems::certificate);
    EXPECT_EQ(cell(pane, 0, CertificateItems::certificate), names.last());
    clickHeader(pane, CertificateItems::findings);
    EXPECT_EQ(cell(pane, 0, CertificateItems::certificate), names.last());

    // A selection goes to the model; a reconnect scans again at once.
    pane->table()->selectRow(0);
    // Row 0 is the first row in the reversed name order, so this also shows that a selection is
    // translated through the sort and not taken from the unsorted records.
    EXPECT_EQ(model.selectedID(), pane->items()->rows()[0].id());
    // Noted before the rebind, so that the wait needs a scan completed after it and can't be met
    // by one that had already finished.
    const auto scans = model.completedScans();
    auto* session = window->session();
    // Binds the session to the context it already has, which forces a reconnect without changing
    // what the scan should find.
    session->bindContext(*session->currentContextName());
    ASSERT_TRUE(runUntil([&] { return model.completedScans() > scans && connected(*window); }, 30000))
        << model.completedScans() << " scans, connected " << connected(*window);
    // So does a reload of the unchanged kubeconfig.
    const auto rebound = model.completedScans();
    // The count was noted again just above, because the reconnect's scan has already raised the
    // first one.
    session->reload();
    ASSERT_TRUE(runUntil([&] { return model.completedScans() > rebound && connected(*window); }, 30000))
        << model.completedScans() << " scans, connected " << connected(*window);
}

TEST_F(CertificatesViewTest, TheDetailOfEachKindWithItsProbe)
{
    auto* pane = openInventory();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return tableShown(pane); }));
    auto& model = pane->model();
    auto* detail = window->certificateDetail();
    ASSERT_NE(detail, nullptr);
    // Nothing has been selected in the model at this point, and the rows being loaded must not
    // select one by themselves.
    EXPECT_TRUE(showsText(detail, "Nothing selected"));
    saveScreenshot(window, "certificates-nothing-selected");

    // One row per kind of record. `id` joins the kind and its parts with "|": a Secret has a
    // namespace and a name, an API service only a name, and a webhook bundle has its configuration
    // type before the name.
    struct Case {
        const char* id;
        const char* shot;
        // The expected status chip; null leaves the chip unchecked, as for the two kubeconfig
        // records.
        const char* chip;
        const char* command; // the start of its kubectl line
    };
    const std::vector<Case> cases{
        {"secret|shop|storefront-tls", "secret", "Critical expiry", "kubectl get secret storefront-tls -n shop "},
        {"cr|shop|checkout", "cr", "No expiry data", "kubectl get certificate checkout -n shop -o yaml"},
        {"webhookBundle|mutating|policy-engine", "webhook", "OK",
         "kubectl get mutatingwebhookconfiguration policy-engine "},
        {"apiServiceBundle|v1beta1.custom.metrics.k8s.io", "apiservice", "OK",
         "kubectl get apiservice v1beta1.custom.metrics.k8s.io "},
        {"crdConversionBundle|gizmos.example.com", "crd", "OK", "kubectl get crd gizmos.example.com "},
        {"kubeconfig|client|admin", "kubeconfig-client", nullptr, "kubectl config view --raw --minify --context admin "},
        {"kubeconfig|ca|admin", "kubeconfig-ca", nullptr, "kubectl config view --raw --minify --context admin "},
    };
    for (const auto& c : cases) {
        model.setSelectedID(std::string(c.id));
        // The detail follows the model through the event loop. Waiting for its own shown id keeps
        // the checks below from reading the widgets of the record before.
        ASSERT_TRUE(runUntil([&] { return detail->shownID() == std::string(c.id); }, 5000)) << c.id;
        if (c.chip) {
            auto* chip = detail->findChild<components::ui::StatusChip*>("bandChip");
            ASSERT_NE(chip, nullptr);
            EXPECT_EQ(chip->text(), c.chip) << c.id;
        }
        ASSERT_EQ(detail->kubectlLines().size(), 1) << c.id;
        // Only the start is compared, so whatever the command pipes into or adds after the name is
        // left open.
        EXPECT_TRUE(detail->kubectlLines()[0].startsWith(c.command)) << detail->kubectlLines()[0].toStdString();
        saveScreenshot(window, std::string("certificates-detail-") + c.shot);
    }
    // The webhook bundle's CAs and its two webhooks; the secret's fingerprint and consumers.
    model.setSelectedID(std::string("webhookBundle|mutating|policy-engine"));
    ASSERT_TRUE(runUntil([&] { return detail->shownID() == std::string("webhookBundle|mutating|policy-engine"); }));
    EXPECT_TRUE(showsText(detail, "Bundle CAs"));
    EXPECT_TRUE(showsText(detail, "Webhooks: mutate.policy.example.com, default.policy.example.com"));
    dorvane::test::saveInBothAppearances(window, "certificates", "detail-webhook");

    const std::string storefront = "secret|shop|storefront-tls";
    model.setSelectedID(storefront);
    ASSERT_TRUE(runUntil([&] { return detail->shownID() == storefront; }));
    EXPECT_TRUE(showsText(detail, "Consumers \u00b7 2"));
    // The detail shows the first 24 characters of the fingerprint and an ellipsis, while the model
    // keeps all of it. The lambda gives an empty string when no row has that key, so a missing row
    // fails the comparison.
    EXPECT_EQ(model.record(storefront)->fingerprintSHA256->substr(0, 24) + "\u2026",
              [&] {
                  for (auto* row : detail->findChildren<components::ui::KeyValueRow*>())
                      if (row->key() == "SHA-256")
                          return row->value().toStdString();
                  return std::string();
              }());
    auto* probe = detail->probeButton();
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->isEnabled());
    EXPECT_EQ(probe->toolTip(), "Port-forward to the service, TLS-handshake it, and read the certificate it actually serves");
    QTest::mouseClick(probe, Qt::LeftButton);
    // The steps are awaited in the order they happen: first the model lists the record as being
    // probed, then the detail shows its progress bar, and last comes the verdict. Waiting only for
    // the verdict would miss a detail that shows nothing in between.
    ASSERT_TRUE(runUntil([&] { return model.probing().contains(storefront); }, 5000));
    ASSERT_TRUE(runUntil([&] { return findByName<QProgressBar>(detail, "Probing") != nullptr; }, 5000));
    // Disabled while the probe runs, so a second one can't be started for the same record. The
    // button is asked for again, so the check does not rest on the pointer taken before the click.
    EXPECT_FALSE(detail->probeButton()->isEnabled());
    saveScreenshot(window, "certificates-probing");
    // The probe has to forward a port and complete a TLS handshake first, hence the longer limit
    // than for the steps before it.
    ASSERT_TRUE(runUntil([&] { return shownVerdict(detail) == "matches the Secret"; }, 30000));
    EXPECT_TRUE(detail->probeButton()->isEnabled());
    dorvane::test::saveInBothAppearances(window, "certificates", "probe-matches");
    EXPECT_EQ(dorvane::test::unreadableGlyphs(window, {detail->probeButton()}), std::vector<std::string>{});

    // The renewed Secret whose pods still serve the old leaf; the drifted bundle.
    const std::string payments = "secret|payments|payments-api-tls";
    model.setSelectedID(payments);
    ASSERT_TRUE(runUntil([&] { return detail->shownID() == payments; }));
    // The wait above matters here: clicking before the detail had changed over would probe the
    // storefront Secret again.
    QTest::mouseClick(detail->probeButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return shownVerdict(detail) == "STALE \u2014 renewed but not reloaded"; }, 30000));
    saveScreenshot(window, "certificates-probe-stale");
    // The row is looked up by id, since its place depends on the sort order. The cell's text joins
    // its findings with ", ", so the first part is the finding ranked highest, and a stale verdict
    // has to reach that place.
    EXPECT_EQ(cell(pane, pane->items()->rowOf(payments), CertificateItems::findings).split(", ").first(),
              "stale \u2014 confirmed");
    const std::string policy = "webhookBundle|mutating|policy-engine";
    model.setSelectedID(policy);
    ASSERT_TRUE(runUntil([&] { return detail->shownID() == policy; }));
    QTest::mouseClick(detail->probeButton(), Qt::LeftButton);
    // A bundle is judged differently from a Secret: the question is whether its CAs verify the
    // certificate served and not whether two certificates are the same.
    ASSERT_TRUE(runUntil([&] { return shownVerdict(detail) == "DRIFT \u2014 bundle can't verify this"; }, 30000));
    saveScreenshot(window, "certificates-probe-drift");
    // Three probes have run by now, and each has to have closed its port-forward. The server may
    // notice a close a little later, so the count is awaited.
    EXPECT_TRUE(runUntil([&] { return server.openPortForwards() == 0; }, 5000));

    // A role that may not port-forward in the target's namespace cannot probe.
    ResourceRule rule;
    rule.apiGroups = std::vector<std::string>{""};
    rule.resources = std::vector<std::string>{"pods/portforward"};
    // The rule grants create but not get, and Dorvane's dial needs get. So this role, which would
    // do for kubectl over SPDY, is still refused, and the tooltip has to explain the difference.
    rule.verbs = {"create"};
    // The rules are replaced while the window is open. The same record was probed a moment ago, so
    // it is the new rules that turn its button off.
    window->session()->access().setRulesByNamespace({{"payments", {rule}}});
    model.setSelectedID(payments);
    // Both conditions are awaited together, since the detail may show the record before its button
    // has caught up.
    ASSERT_TRUE(runUntil([&] { return detail->shownID() == payments && !detail->probeButton()->isEnabled(); }, 5000));
    EXPECT_EQ(detail->probeButton()->toolTip(),
              "Your role can't port-forward in payments \u2014 Dorvane's WebSocket dial needs get on pods/portforward "
              "(kubectl's SPDY needs create; the grants differ).");
    saveScreenshot(window, "certificates-probe-denied");
}

TEST_F(CertificatesViewTest, TheManualProbeFormHandshakesAnyEndpoint)
{
    auto* pane = openInventory();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return tableShown(pane); }));
    // Made without an issuer and served alone, which is why the result further down counts one
    // certificate in the chain.
    const auto leaf = x509::testing::TestCertificate::make({.commonName = "probe.local", .dnsNames = {"probe.local"}});
    // Has to live until the probe has finished, so it belongs to the test's scope and not to a
    // helper.
    kubetest::PortBackends backends;
    const auto port = backends.start(kubetest::PortBackend::tls(leaf.certPem(), leaf.keyPem()));

    QTest::mouseClick(pane->probeEndpointButton(), Qt::LeftButton);
    auto* form = pane->manualProbeForm();
    ASSERT_NE(form, nullptr);
    // The form starts with the usual HTTPS port and no host, so only the host keeps the button
    // disabled.
    EXPECT_EQ(form->portField()->text(), "443");
    EXPECT_FALSE(form->probeButton()->isEnabled());
    QTest::keyClicks(form->hostField(), "   ");
    EXPECT_FALSE(form->probeButton()->isEnabled()) << "a host of spaces";
    // The spaces around the host and the plus sign before the port are deliberate: the form has to
    // accept both and still reach the backend.
    form->hostField()->setText(" 127.0.0.1 ");
    form->portField()->setText("+" + QString::number(port));
    form->serverNameField()->setText("probe.local");
    EXPECT_TRUE(form->probeButton()->isEnabled());
    QTest::mouseClick(form->probeButton(), Qt::LeftButton);
    // The result's widgets show once the event loop has shown the new children.
    ASSERT_TRUE(runUntil([&] { return !shownVerdict(pane->manualProbeForm()).isEmpty(); }, 30000));
    // Asked for again, since the wait also looked the form up on every turn and took a missing one
    // for no verdict.
    form = pane->manualProbeForm();
    // A manual endpoint has no Secret or bundle to compare with, so the verdict says only that a
    // certificate was captured, neither matching nor stale.
    EXPECT_EQ(shownVerdict(form), "captured");
    // Only the two ends of the line are checked, because the time between them changes with every
    // run.
    EXPECT_TRUE(shownTextStartingWith(form, "Captured ").endsWith(" \u00b7 1 certificate in chain"));
    dorvane::test::saveInBothAppearances(pane->window(), "certificates", "manual-probe");
    // Compared with the model as well, so that the test knows it was this backend's certificate
    // that was read.
    EXPECT_EQ(pane->model().manualProbe()->servedSubjectCN, "probe.local");
}

TEST_F(CertificatesViewTest, NoCertificatesVisibleWhenEverySourceIsDenied)
{
    // A context without certificates of its own, whose role reads no certificate source.
    writeKubeconfig("apiVersion: v1\nkind: Config\nclusters:\n- name: bare\n  cluster:\n    server: " + server.url() +
                    "\n    insecure-skip-tls-verify: true\nusers:\n- name: bare\n  user:\n    token: " +
                    server.credentials().token +
                    "\ncontexts:\n- name: bare\n  context:\n    cluster: bare\n    user: bare\ncurrent-context: bare\n");
    // A complete Kubernetes Status body, so that the client meets the refusal in the form a real
    // API server gives it.
    const auto denied = kubetest::Fault::withStatus(
        403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":"Forbidden","code":403,"message":"no"})");
    // These are the paths certificates come from. Pods and Services are not refused, because they
    // only tell who uses a certificate and give no rows. The kubeconfig above has neither a CA nor
    // a client certificate, which would otherwise still fill the table.
    for (const char* path : {"/api/v1/secrets", "/apis/cert-manager.io/v1/certificates",
                             "/apis/admissionregistration.k8s.io/v1/validatingwebhookconfigurations",
                             "/apis/admissionregistration.k8s.io/v1/mutatingwebhookconfigurations",
                             "/apis/apiregistration.k8s.io/v1/apiservices",
                             "/apis/apiextensions.k8s.io/v1/customresourcedefinitions"})
        server.setFault(path, denied);
    // Opened only now, since both the kubeconfig and the refusals have to be in place before the
    // first scan.
    auto* pane = openInventory();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(runUntil([&] { return showsText(pane, "No certificates visible"); }));
    EXPECT_FALSE(pane->summaryBlock()->isVisibleTo(pane));
    // The coverage row has to stay even with no records to list, because it is where the user
    // learns which source was refused and what that means for the inventory.
    auto* secrets = pane->coverageRow()->findChild<QWidget*>("coverage-secrets");
    ASSERT_NE(secrets, nullptr);
    EXPECT_EQ(secrets->toolTip(), "This role can't read TLS Secrets \u2014 the inventory is built from the remaining sources.");
    dorvane::test::saveInBothAppearances(window, "certificates", "nothing-visible");
}

} // namespace
} // namespace dorvane::shell::testing
