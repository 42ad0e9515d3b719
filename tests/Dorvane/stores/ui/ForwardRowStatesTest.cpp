// Each state a forward's row can show, drawn from a forward value alone, as the panel draws the
// centre's copies.
#include "Dorvane/stores/ui/ForwardRow.h"

#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/ui/QtMainExecutor.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace dorvane;
using namespace dorvane::test;
using dorvane::ui::ForwardRow;

namespace {

// One expected row: the forward to draw and what must be seen. `name` appears in the message of a
// failed check, as the cases share one loop.
struct RowCase {
    const char* name;
    PortForwardCenter::Forward forward;
    // The whole chip text in UTF-8, compared exactly.
    const char* chip;
    components::StatusSeverity severity;
    // Whether the Restart button exists at all; a row that cannot restart has none, not a disabled
    // one.
    bool restart;
    // Whether Open is enabled; the button itself is present in every case.
    bool open;
    // The accessible name of the label for the resolved pod, or nullopt when no label may begin
    // with "via ".
    std::optional<const char*> via;
};

// Builds a forward from its defaults plus whatever `adjust` changes. `adjust` is a plain function
// pointer, so the lambdas passed in cannot capture anything.
PortForwardCenter::Forward forward(PortForwardCenter::Destination destination, std::uint16_t port,
                                   void (*adjust)(PortForwardCenter::Forward&) = nullptr)
{
    PortForwardCenter::Forward made;
    made.destination = std::move(destination);
    made.localPort = port;
    if (adjust)
        adjust(made);
    return made;
}

// Returns a new vector on each call, so the gallery can add a case without changing what the state
// test checks.
std::vector<RowCase> rowCases()
{
    using Destination = PortForwardCenter::Destination;
    using Severity = components::StatusSeverity;
    const auto pod = Destination::pod("default", "web-0", 80);
    const auto service = Destination::service("shop", "checkout", "http", 8080);
    return {
        {"idle", forward(pod, 8080), "Idle", Severity::inactive, false, true, std::nullopt},
        {"active", forward(pod, 8081, [](auto& f) { f.activeConnections = 2; }), "2 active", Severity::ok, false, true,
         std::nullopt},
        {"failed", forward(pod, 8082, [](auto& f) { f.isDead = true; }), "Failed", Severity::error, true, false,
         std::nullopt},
        // Reconnecting wins over dead, and offers no Restart while it runs.
        {"reconnecting",
         forward(pod, 8083, [](auto& f) { f.isDead = true; f.isReconnecting = true; f.activeConnections = 1; }),
         "Reconnecting\u2026", Severity::progressing, false, false, std::nullopt},
        {"service-unresolved", forward(service, 9000), "Idle", Severity::inactive, false, true, std::nullopt},
        {"service-resolved",
         forward(service, 9001, [](auto& f) { f.lastResolvedPod = "checkout-7d4b9c8f6d-x2x9q"; f.activeConnections = 1; }),
         "1 active", Severity::ok, false, true, "via checkout-7d4b9c8f6d-x2x9q"},
        // A pod forward never names a pod it went through.
        {"pod-with-resolved", forward(pod, 8084, [](auto& f) { f.lastResolvedPod = "web-0"; }), "Idle",
         Severity::inactive, false, true, std::nullopt},
    };
}

// Searches the labels' visible text at any depth. The prefix is enough, since a long pod name is
// shortened further along.
bool showsLabelStartingWith(QWidget* root, const QString& prefix)
{
    for (auto* label : root->findChildren<QLabel*>())
        if (label->text().startsWith(prefix))
            return true;
    return false;
}

// A centre on Qt's loop, as in the application; its forwards are the test's own values.
class ForwardRowStates : public ::testing::Test {
protected:
    ForwardRowStates() { uiApplication(); }

    // The order of these members matters: the centre is destroyed first, then the executor
    // registration, and the loop that both rest on goes last.
    dorvane::ui::QtMainLoop loop;
    async::ScopedMainExecutor mainExecutor{boost::asio::any_io_executor(loop.executor())};
    PortForwardCenter center;
};

} // namespace

TEST_F(ForwardRowStates, EachStateShowsItsChipAndItsButtons)
{
    for (const auto& c : rowCases()) {
        // The row is given a copied value that the centre does not hold, so no session or server
        // is needed to draw it.
        ForwardRow row(center, c.forward);
        auto* chip = row.findChild<components::ui::StatusChip*>();
        ASSERT_NE(chip, nullptr) << c.name;
        EXPECT_EQ(chip->text(), QString::fromUtf8(c.chip)) << c.name;
        EXPECT_EQ(chip->severity(), c.severity) << c.name;
        EXPECT_EQ(row.restartButton() != nullptr, c.restart) << c.name;
        EXPECT_EQ(row.openButton()->isEnabled(), c.open) << c.name;
        EXPECT_EQ(row.accessibleName(), QStringLiteral("localhost:%1").arg(c.forward.localPort)) << c.name;
        // Checked in both directions: "service-resolved" must have the label, while
        // "pod-with-resolved" must not, although its forward carries a resolved pod.
        EXPECT_EQ(showsLabelStartingWith(&row, QStringLiteral("via ")), c.via.has_value()) << c.name;
        if (c.via) {
            EXPECT_NE(findByAccessibleName(&row, QString::fromUtf8(*c.via)), nullptr) << c.name;
        }
        // Every button says what it does, for assistive technology and as its tooltip.
        for (auto* button : row.findChildren<QToolButton*>()) {
            EXPECT_FALSE(button->accessibleName().isEmpty()) << c.name;
            EXPECT_FALSE(button->toolTip().isEmpty()) << c.name;
        }
    }
}

// The target is written with "svc" and the command with "service", and both use the port number
// 8080; the port's name, "http", appears in neither.
TEST_F(ForwardRowStates, AServiceRowNamesItsTargetAndItsCommand)
{
    const auto service = forward(PortForwardCenter::Destination::service("shop", "checkout", "http", 8080), 9000);
    ForwardRow row(center, service);
    EXPECT_NE(findByAccessibleName(&row, QStringLiteral("shop/svc/checkout:8080")), nullptr);
    EXPECT_EQ(row.copyButton()->toolTip(), QStringLiteral("kubectl port-forward -n shop service/checkout 9000:8080"));
    EXPECT_EQ(row.openButton()->toolTip(), QStringLiteral("Open http://localhost:9000 in the browser"));
    EXPECT_EQ(row.dismissButton(), nullptr); // no error, no banner
}

TEST_F(ForwardRowStates, LongNamesGiveWayBeforeTheStateAndTheButtons)
{
    auto resolved = forward(PortForwardCenter::Destination::service("a-namespace-with-a-long-name",
                                                                    "a-service-with-an-even-longer-name", "http", 8080),
                            9002, [](auto& f) {
                                f.lastResolvedPod = "a-service-with-an-even-longer-name-7d4b9c8f6d-x2x9q";
                                f.activeConnections = 1;
                            });
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* row = new ForwardRow(center, resolved, &window);
    column->addWidget(row);
    // Narrow enough that the long namespace, service and pod names cannot all fit, which makes the
    // layout choose what to shorten.
    window.setFixedWidth(400);
    window.show();
    // Settles the layout and the pending events, so the texts and positions read below are the
    // final ones.
    column->activate();
    QApplication::processEvents();
    auto* chip = row->findChild<components::ui::StatusChip*>();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->displayedText(), QStringLiteral("1 active")); // whole, not "1 …"
    // Found by its accessible name, which keeps the whole text even while the visible text is
    // shortened.
    auto* via = findByAccessibleName<components::ui::ElidedTextLabel>(
        row, QStringLiteral("via a-service-with-an-even-longer-name-7d4b9c8f6d-x2x9q"));
    ASSERT_NE(via, nullptr);
    EXPECT_TRUE(via->text().contains(QChar(0x2026))); // shortened in the middle
    EXPECT_TRUE(via->text().startsWith(QStringLiteral("via ")));
    // `right()` is x + width - 1, so a button that ends exactly at the row's edge passes, and one
    // pushed beyond it by the long names fails.
    EXPECT_LE(row->stopButton()->geometry().right(), row->width());
}

// Draws all the cases in one window for the screenshots and checks nothing itself.
TEST_F(ForwardRowStates, Gallery)
{
    auto window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto cases = rowCases();
    // An error on a live forward adds its message while the state stays "Idle" and Open stays
    // enabled. The state test does not draw this case.
    cases.push_back({"error",
                     forward(PortForwardCenter::Destination::pod("default", "web-0", 80), 8085,
                             [](auto& f) { f.lastError = "The pod web-0 has no port 80 open: connection refused"; }),
                     "Idle", components::StatusSeverity::inactive, false, true, std::nullopt});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The divider goes before every row but the first, so the last row has none below it.
        if (i > 0)
            column->addWidget(new components::ui::Divider(window.get()));
        column->addWidget(new ForwardRow(center, cases[i].forward, window.get()));
    }
    window->setFixedWidth(400);
    window->show();
    // Wrapped text can need more height at 400 pixels than the size hint gives, so the larger of
    // the two is used and no row is cut off.
    window->resize(400, std::max(window->sizeHint().height(), window->heightForWidth(400)));
    saveInBothAppearances(window.get(), "portforward", "rows");
}
