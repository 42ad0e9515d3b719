// Renders every shared view component in each of its states, light and dark, into
// test-artifacts/components/, so that the look can be reviewed without running the application.
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/CapacityBar.h"
#include "Dorvane/components/ui/ChangePulse.h"
#include "Dorvane/components/ui/ConditionRow.h"
#include "Dorvane/components/ui/ConditionTimelineView.h"
#include "Dorvane/components/ui/ConnectionStateBadge.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/ContextTag.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/LabelsCard.h"
#include "Dorvane/components/ui/MonoText.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/SparklineChart.h"
#include "Dorvane/components/ui/StatCell.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TagPill.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/components/ui/Screenshots.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dorvane::components;
using namespace dorvane::components::ui;
using dorvane::test::Appearance;
using namespace std::chrono_literals;

namespace {

// Counts back from the current time, so an age drawn from it reads about the same on any day the
// gallery runs. The cast fixes the precision at nanoseconds, as the system clock's own tick
// differs between platforms.
dorvane::kube::Timestamp ago(std::chrono::seconds seconds)
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) - seconds;
}

// The parameter is the appearance, so a test body runs once for each value given to the
// instantiation at the end. Bodies only describe content; render() does the window, the sizing and
// the saving.
class ComponentGallery : public ::testing::TestWithParam<Appearance> {
protected:
    // Qt needs an application object before the first widget is created, so it is requested ahead
    // of the test body.
    void SetUp() override { dorvane::test::uiApplication(); }

    // A window of the appearance holding what `fill` puts in its column, saved as <name>-<appearance>.
    void render(const QString& name, int width, const std::function<void(QVBoxLayout*)>& fill)
    {
        // Owns the whole tree: widgets and layouts placed in the column become children of the
        // window and are deleted with it when render() returns. That is why the fill functions can
        // use plain new.
        auto window = std::make_unique<QWidget>();
        // Set before the content is created, so that widgets join a window that already has its
        // appearance.
        dorvane::test::applyAppearance(window.get(), GetParam());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        fill(column);
        // Shown before it is measured, because showing polishes the widgets and activates the
        // layout; the hints read next then reflect the final fonts and styles.
        window->show();
        // Wrapping content gets taller as it gets narrower, so its height must be asked for the
        // given width. The plain size hint assumes a preferred width instead and serves for
        // content whose height does not depend on it.
        const int height = window->hasHeightForWidth() ? window->heightForWidth(width) : window->sizeHint().height();
        // The height is raised to the layout's minimum if the measured one is smaller: 90 against
        // a minimum of 120 gives 120.
        window->resize(width, std::max(height, window->minimumSizeHint().height()));
        // Lets the pending resize, layout and paint events run, so the picture shows the new size
        // and not the one from the first show.
        QApplication::processEvents();
        // The appearance is part of the file name, so the light and dark runs of one test do not
        // overwrite each other. For the same reason names must differ between the render() calls.
        const QString path = dorvane::test::saveScreenshot(
            window.get(), QStringLiteral("components"),
            name + QLatin1Char('-') + QString::fromUtf8(dorvane::test::appearanceName(GetParam())));
        // Only the existence of the file is checked; a changed look does not fail the test. Being
        // an EXPECT, a failure still lets the remaining pictures of the same test be made.
        EXPECT_TRUE(QFileInfo::exists(path)) << name.toStdString();
    }
};

TEST_P(ComponentGallery, StatusChips)
{
    render(QStringLiteral("status-chips"), 420, [](QVBoxLayout* column) {
        struct Row {
            const char* text;
            StatusSeverity severity;
        };
        // Running appears with both ok and warning, since the severity is passed separately and is
        // not derived from the text.
        for (auto [text, severity] : std::initializer_list<Row>{
                 {"Running", StatusSeverity::ok},
                 {"ContainerCreating", StatusSeverity::progressing},
                 {"Running", StatusSeverity::warning},
                 {"CrashLoopBackOff", StatusSeverity::error},
                 {"Terminating", StatusSeverity::terminating},
                 {"Completed", StatusSeverity::inactive},
                 {"Unknown", StatusSeverity::unknown},
             })
            column->addWidget(new StatusChip(QString::fromUtf8(text), severity), 0, Qt::AlignLeft);
        // A long text held to 160 pixels, to show what the chip does when its content does not
        // fit. The left alignment, here and above, keeps chips from being stretched across the
        // column.
        auto* narrow = new StatusChip(QStringLiteral("CreateContainerConfigError: secret not found"),
                                      StatusSeverity::error);
        narrow->setFixedWidth(160);
        column->addWidget(narrow, 0, Qt::AlignLeft);
    });
}

TEST_P(ComponentGallery, ContentCards)
{
    render(QStringLiteral("content-card"), 520, [](QVBoxLayout* column) {
        auto* card = new ContentCard(QStringLiteral("Scheduling"));
        card->addContent(new TokenLabel(QStringLiteral("Node kind-worker-2 · 4 of 110 pods"), DesignTokens::callout(),
                                        SystemColor::primary));
        card->addContent(new StatusChip(QStringLiteral("Ready"), StatusSeverity::ok));
        column->addWidget(card);
        // A title with no content added, to show the card's own spacing and frame.
        column->addWidget(new ContentCard(QStringLiteral("An empty card")));
    });
}

TEST_P(ComponentGallery, EmptyStates)
{
    render(QStringLiteral("empty-state-plain"), 480, [](QVBoxLayout* column) {
        // Fields not named keep their defaults, so this is the smallest form: a title and an
        // image, without description or buttons.
        column->addWidget(new EmptyState({.title = QStringLiteral("Nothing selected"),
                                          .systemImage = QStringLiteral("sidebar.right")}));
    });
    render(QStringLiteral("empty-state-full"), 560, [](QVBoxLayout* column) {
        // Sets both button titles with their actions. The callbacks are empty because nothing is
        // clicked; the picture needs only the buttons.
        column->addWidget(new EmptyState({
            .title = QStringLiteral("No pods in team-a"),
            .systemImage = QStringLiteral("cube"),
            .description = QStringLiteral("Nothing matches the label selector in this namespace."),
            .detail = QStringLiteral("-l app=web,tier!=cache"),
            .actionTitle = QStringLiteral("Clear selectors"),
            .action = [] {},
            .secondaryActionTitle = QStringLiteral("Show all namespaces"),
            .secondaryAction = [] {},
        }));
    });
    render(QStringLiteral("empty-state-mono"), 560, [](QVBoxLayout* column) {
        // A long server message with quotes in it, drawn with the mono flag and a single button,
        // to compare with the ordinary description above.
        column->addWidget(new EmptyState({
            .title = QStringLiteral("Watch failed"),
            .systemImage = QStringLiteral("exclamationmark.triangle"),
            .description = QStringLiteral("pods is forbidden: User \"dev\" cannot watch resource \"pods\" in API "
                                          "group \"\" in the namespace \"kube-system\""),
            .mono = true,
            .actionTitle = QStringLiteral("Retry"),
            .action = [] {},
        }));
    });
}

TEST_P(ComponentGallery, SymbolTable)
{
    // Every symbol of the table in the secondary style, with its name, to review the glyph choices.
    render(QStringLiteral("symbols"), 1180, [](QVBoxLayout* column) {
        // Created without a parent; adding it to the column below hands it and its widgets to the
        // window.
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(6);
        int index = 0;
        for (const auto& [symbol, icon] : SymbolIcons::table()) {
            // Four symbols to a row, each taking two grid columns, one for the glyph and one for
            // the name. Index 6 lands in row 1 with its glyph in column 4 and its name in column
            // 5.
            const int row = index / 4;
            const int pair = (index % 4) * 2;
            grid->addWidget(new SymbolView(symbol, SystemColor::primary, 16), row, pair);
            // The length is passed along with the pointer, so the conversion does not rely on a
            // terminating zero after the name.
            grid->addWidget(new TokenLabel(QString::fromUtf8(symbol.data(), qsizetype(symbol.size())),
                                           DesignTokens::caption(), SystemColor::secondary),
                            row, pair + 1);
            ++index;
        }
        column->addLayout(grid);
    });
}

TEST_P(ComponentGallery, KeyValueRows)
{
    // Called once for each width and builds new widgets both times, since a window takes ownership
    // of its content and deletes it.
    const auto rows = [](QVBoxLayout* column) {
        auto* card = new ContentCard(QStringLiteral("Overview"));
        card->addContent(new KeyValueRow(QStringLiteral("Namespace"), QStringLiteral("payments"), false));
        card->addContent(new KeyValueRow(QStringLiteral("Node"), QStringLiteral("kind-worker-2"), true));
        card->addContent(new KeyValueRow(QStringLiteral("Pod IP"), QStringLiteral("10.244.1.17"), true));
        // A key much longer than its value, to show how the row divides its width when the name is
        // the large part.
        card->addContent(new KeyValueRow(QStringLiteral("service.beta.kubernetes.io/aws-load-balancer-type"),
                                         QStringLiteral("nlb"), true));
        // The opposite case: a short key with a value that has a single space to break at,
        // followed by a long unbroken digest.
        card->addContent(new KeyValueRow(QStringLiteral("Image"),
                                         QStringLiteral("registry.example.com/payments/api:2026.12.15 "
                                                        "sha256:0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
                                         true));
        column->addWidget(card);
    };
    // The same rows at two widths, so that differences between the pictures come from the
    // available space alone.
    render(QStringLiteral("key-value-rows-wide"), 720, rows);
    render(QStringLiteral("key-value-rows-narrow"), 420, rows);
}

TEST_P(ComponentGallery, FlowLayoutOfChipsAndTags)
{
    render(QStringLiteral("flow-layout"), 360, [](QVBoxLayout* column) {
        auto* host = new QWidget;
        // The items go into a host widget of their own, and the column holds just the host. Mixed
        // tags, chips and mono text of unequal width share the 360 pixel window, less its margins.
        auto* flow = new FlowLayout(8, host);
        flow->addWidget(new ContextTag(QStringLiteral("prod")));
        flow->addWidget(new ContextTag(QStringLiteral("staging")));
        flow->addWidget(new ContextTag(QStringLiteral("kind-dev")));
        flow->addWidget(new StatusChip(QStringLiteral("3 running"), StatusSeverity::ok));
        flow->addWidget(new StatusChip(QStringLiteral("1 pending"), StatusSeverity::progressing));
        flow->addWidget(new StatusChip(QStringLiteral("2 failed"), StatusSeverity::error));
        flow->addWidget(new MonoText(QStringLiteral("10.96.0.1:443")));
        column->addWidget(host);
    });
}

TEST_P(ComponentGallery, ConnectionBadges)
{
    render(QStringLiteral("connection-badges"), 300, [](QVBoxLayout* column) {
        // Replaces the spacing of 10 that render() set before calling this function, so the badges
        // touch and any gap seen between them is their own.
        column->setSpacing(0);
        struct Row {
            ConnectionDisplayState state;
            const char* text;
        };
        // The failed state appears twice, with a short text and with one too long to take for
        // granted in a 300 pixel window.
        for (auto [state, text] : std::initializer_list<Row>{
                 {ConnectionDisplayState::live, "Watching pods"},
                 {ConnectionDisplayState::busy, "Connecting…"},
                 {ConnectionDisplayState::degraded, "Reconnecting the watch"},
                 {ConnectionDisplayState::failed, "Connection failed"},
                 {ConnectionDisplayState::contextGone, "Context removed from kubeconfig"},
                 {ConnectionDisplayState::idle, "Not connected"},
                 {ConnectionDisplayState::failed, "TLS handshake failed: certificate signed by unknown authority"},
             })
            column->addWidget(new ConnectionStateBadge(state, QString::fromUtf8(text)));
    });
}

TEST_P(ComponentGallery, Conditions)
{
    render(QStringLiteral("condition-rows"), 560, [](QVBoxLayout* column) {
        auto* card = new ContentCard(QStringLiteral("Conditions"));
        // Three hours back, with no reason or message, so the row has just its type, status and
        // age to show.
        card->addContent(new ConditionRow({.type = QStringLiteral("PodScheduled"), .status = QStringLiteral("True"),
                                           .lastTransition = ago(3 * 3600s), .tint = SystemColor::green,
                                           .symbolName = QStringLiteral("checkmark.circle.fill")}));
        // Fills in every field used in this card, with a transition 420 s or seven minutes ago.
        card->addContent(new ConditionRow({.type = QStringLiteral("Ready"),
                                           .status = QStringLiteral("False"),
                                           .reason = QStringLiteral("ContainersNotReady"),
                                           .message = QStringLiteral("containers with unready status: [web sidecar]"),
                                           .lastTransition = ago(420s),
                                           .tint = SystemColor::orange,
                                           .symbolName = QStringLiteral("exclamationmark.triangle.fill")}));
        // No transition time is given, which shows the row without an age. A status of Unknown is
        // neither True nor False and gets a gray tint.
        card->addContent(new ConditionRow({.type = QStringLiteral("DisruptionTarget"),
                                           .status = QStringLiteral("Unknown"),
                                           .tint = SystemColor::gray,
                                           .symbolName = QStringLiteral("questionmark.circle")}));
        column->addWidget(card);
    });
    render(QStringLiteral("condition-timeline"), 520, [](QVBoxLayout* column) {
        auto* card = new ContentCard(QStringLiteral("Condition history"));
        // Entries are given newest first, 40 s and then 1500 s or 25 minutes ago, and the last has
        // no time at all. Two share the type Ready with different statuses, so a change of one
        // condition is visible.
        card->addContent(new ConditionTimelineView({
            {.id = QStringLiteral("a"), .type = QStringLiteral("Ready"), .status = QStringLiteral("True"),
             .time = ago(40s), .tint = SystemColor::green},
            {.id = QStringLiteral("b"), .type = QStringLiteral("Ready"), .status = QStringLiteral("False"),
             .reason = QStringLiteral("ContainersNotReady because the readiness probe of web failed repeatedly"),
             .message = QStringLiteral("Readiness probe failed: Get \"http://10.244.1.17:8080/healthz\": context "
                                       "deadline exceeded (Client.Timeout exceeded while awaiting headers)"),
             .time = ago(1500s), .tint = SystemColor::orange},
            {.id = QStringLiteral("c"), .type = QStringLiteral("PodScheduled"), .status = QStringLiteral("True"),
             .tint = SystemColor::blue},
        }));
        column->addWidget(card);
    });
}

TEST_P(ComponentGallery, TextViews)
{
    render(QStringLiteral("text-views"), 420, [](QVBoxLayout* column) {
        column->addWidget(new MonoText(QStringLiteral("kubectl port-forward -n default pod/web-0 8080:80")));
        // 7384 s is 2 h 3 min 4 s, an age with more than one unit to it.
        auto* age = new AgeText(ago(7384s));
        column->addWidget(age);
        auto* pulsing = new ChangePulse(new TokenLabel(QStringLiteral("3 restarts"), DesignTokens::callout(),
                                                       SystemColor::primary));
        pulsing->setTrigger(4); // caught at the start of its highlight
        column->addWidget(pulsing, 0, Qt::AlignLeft);
        column->addWidget(new ContextTag(QStringLiteral("minikube")));
    });
}

TEST_P(ComponentGallery, LabelsCards)
{
    // Shared by the pictures below, so closed, open and filtered cards can be compared on the same
    // data.
    const LabelsCard::Entries labels{{"app.kubernetes.io/name", "payments-api"},
                                     {"app.kubernetes.io/part-of", "payments"},
                                     {"pod-template-hash", "7c9f8d6b5"},
                                     {"tier", "backend"},
                                     {"team", "platform"}};
    // Ranges from a two-character value to a 64-digit checksum and a block of JSON, to show how
    // the card copes with values far wider than itself.
    const LabelsCard::Entries annotations{
        {"deployment.kubernetes.io/revision", "12"},
        {"kubectl.kubernetes.io/restartedAt", "2026-12-15T10:00:00Z"},
        {"checksum/config", "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"},
        {"kubectl.kubernetes.io/last-applied-configuration",
         "{\"apiVersion\":\"apps/v1\",\"kind\":\"Deployment\",\"metadata\":{\"annotations\":{},\"name\":"
         "\"payments-api\",\"namespace\":\"payments\"},\"spec\":{\"replicas\":3,\"selector\":{\"matchLabels\":"
         "{\"app\":\"payments-api\"}}}}"}};
    // Capturing by reference is sound because render() runs the function before it returns and
    // does not keep it; the entries outlive the call.
    render(QStringLiteral("labels-card-closed"), 640, [&](QVBoxLayout* column) {
        column->addWidget(new LabelsCard(labels, annotations));
    });
    render(QStringLiteral("labels-card-open"), 640, [&](QVBoxLayout* column) {
        auto* card = new LabelsCard(labels, annotations);
        // click() runs its handlers at once, even on a button not yet shown, so the card has
        // already reacted when the window is measured. Clicking later would leave the picture with
        // the height of the closed card.
        card->annotationsToggle()->click();
        column->addWidget(card);
    });
    render(QStringLiteral("labels-card-filtered"), 640, [&](QVBoxLayout* column) {
        auto* card = new LabelsCard(labels, annotations);
        // Matches text in one annotation key, deployment.kubernetes.io/revision, and in none of
        // the labels, so the two groups differ in what is left.
        card->setFilter(QStringLiteral("revision"));
        column->addWidget(card);
    });
    render(QStringLiteral("labels-card-no-match"), 640, [&](QVBoxLayout* column) {
        auto* card = new LabelsCard(labels, annotations);
        // Occurs in no key or value above, which gives the picture of a filter without results.
        card->setFilter(QStringLiteral("zzz"));
        column->addWidget(card);
    });
    render(QStringLiteral("labels-card-few"), 640, [](QVBoxLayout* column) {
        // Two labels and one annotation, to set beside the fuller cards above.
        column->addWidget(new LabelsCard({{"app", "web"}, {"tier", "frontend"}}, {{"note", "owned by the web team"}}));
    });
}

TEST_P(ComponentGallery, DisplayBlocks)
{
    render(QStringLiteral("display-blocks"), 520, [](QVBoxLayout* column) {
        auto* stats = new QHBoxLayout;
        stats->setSpacing(16);
        stats->addWidget(new StatCell(QStringLiteral("Ready"), QStringLiteral("3/3")));
        stats->addWidget(new StatCell(QStringLiteral("Restarts"), QStringLiteral("0")));
        stats->addWidget(new StatCell(QStringLiteral("Requested CPU"), QStringLiteral("1250m")));
        // The stretch takes the width left over, so the cells stay together at the left and do not
        // spread over the row. The tag row below does the same.
        stats->addStretch(1);
        column->addLayout(stats);

        auto* tags = new QHBoxLayout;
        tags->setSpacing(6);
        for (const char* tag : {"v1.31.2", "control-plane", "amd64"})
            tags->addWidget(new TagPill(QString::fromUtf8(tag)));
        tags->addStretch(1);
        column->addLayout(tags);

        column->addWidget(new ObjectLink(QStringLiteral("replicasets.apps/web-7d4b9c8f6d"), [] {}), 0, Qt::AlignLeft);
        auto* clipped = new ObjectLink(QStringLiteral("persistentvolumeclaims/data-postgres-primary-0-with-a-long-name"), [] {});
        // Narrower than the long name needs, to show how the link shortens or clips it. The
        // callbacks of both links do nothing, as they are not followed here.
        clipped->setFixedWidth(220);
        column->addWidget(clipped, 0, Qt::AlignLeft);

        // Empty, part full, full with a live tick, overfull, and unknown capacity.
        const std::pair<std::optional<double>, std::optional<double>> bars[] = {
            {0.0, std::nullopt}, {0.35, 0.6}, {1.0, 0.2}, {1.25, 1.5}, {std::nullopt, std::nullopt}};
        // Both values are optional and go to the bar unchanged, including those above 1: in the
        // overfull case the fraction of 1.25 and the tick at 1.5 both lie past a full bar.
        for (const auto& [fraction, tick] : bars)
            column->addWidget(new CapacityBar(fraction, tick));

        SparklineHistory history;
        // Counts from a fixed second instead of the current time, so the samples are identical in
        // each run. Only their distances matter to the chart.
        const auto at = [](int seconds) { return dorvane::kube::Timestamp(std::chrono::seconds(1800000000 + seconds)); };
        const std::int64_t millicores[] = {120, 180, 310, 220, 250, 200, 270};
        // Samples 0 to 4 fall at 0 to 60 s in steps of 15; sample 5 moves to 75 + 120 = 195 s and
        // sample 6 to 210 s. That leaves 135 s without data. Memory stays 0 because only CPU is
        // drawn.
        for (int i = 0; i < 7; ++i) // a gap before the last two
            history.add({at(i * 15 + (i > 4 ? 120 : 0)), {millicores[i] * 1000000, 0}});
        auto* chart = new SparklineChart;
        // The history turns the samples into coordinates from 0 to 1 first, so the chart gets no
        // times or core counts. The peak of 310m ends up at 1 / 1.15 of the height.
        chart->setPoints(history.chartPoints(SparklineHistory::Metric::cpu));
        column->addWidget(chart);
    });
}

// The name function replaces the default numeric suffix, so a failing test shows its appearance.
// GoogleTest requires these names to be unique and made of letters, digits or underscores, which a
// new appearance's name must respect too.
INSTANTIATE_TEST_SUITE_P(Appearances, ComponentGallery, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return std::string(dorvane::test::appearanceName(info.param)); });

} // namespace
