#include "Dorvane/dashboard/ui/RestartHeatmapCard.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/dashboard/ui/RestartCellsStrip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::dashboard::ui {

using components::ui::qs;

using components::SystemColor;
using namespace components::ui;

namespace {


QHBoxLayout* gridLine(QWidget* line)
{
    auto* items = new QHBoxLayout(line);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(8);
    return items;
}

// "2 h ago", "1 h" and "now" under the left edge, the middle and the right edge of the cells.
QWidget* timeAxis(QWidget* parent)
{
    auto* axis = new QWidget(parent);
    auto* items = gridLine(axis);
    items->addSpacing(RestartHeatmapCard::nameWidth);
    auto* labels = new QHBoxLayout;
    const auto label = [&](const char* caption) {
        labels->addWidget(new TokenLabel(QString::fromUtf8(caption), DesignTokens::caption2(), SystemColor::tertiary, axis));
    };
    label("2 h ago");
    labels->addStretch(1);
    label("1 h");
    labels->addStretch(1);
    label("now");
    items->addLayout(labels, 1);
    items->addSpacing(RestartHeatmapCard::countWidth);
    return axis;
}

} // namespace

RestartHeatmapCard::RestartHeatmapCard(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                       QWidget* parent, DashboardPoll::SleepFunction sleep,
                                       RestartHeatmapModel::Clock clock)
    : DashboardCard(QStringLiteral("Restarts"), parent),
      model_(std::make_unique<RestartHeatmapModel>(std::move(session), std::move(namespaceName), std::move(sleep),
                                                   std::move(clock)))
{
    follow(model_->changed);
}

RestartHeatmapCard::~RestartHeatmapCard() = default;

void RestartHeatmapCard::render()
{
    const auto rows = model_->rows();
    setTitle(qs(RestartHeatmapModel::title(rows)));
    auto* column = beginBody(BodyWidth::full, 8);
    QWidget* body = column->parentWidget();
    if (rows.empty()) {
        column->addWidget(new TokenLabel(qs(model_->emptyText()), DesignTokens::callout(), SystemColor::secondary, body));
    } else {
        const auto maxCount = RestartHeatmapModel::maxCount(rows);
        const auto windowStart = model_->now() - RestartHeatmapModel::window;
        for (std::size_t i = 0; i < rows.size() && i < RestartHeatmapModel::maxRows; ++i) {
            const auto& row = rows[i];
            auto* line = new QWidget(body);
            auto* items = gridLine(line);
            const QString name = qs(row.pod.name);
            auto* link = new ObjectLink(name, [model = model_.get(), pod = row.pod.name] { model->open(pod); }, line);
            link->setFixedWidth(nameWidth);
            link->setElideMode(Qt::ElideMiddle);
            link->setToolTip(QStringLiteral("Open ") + name);
            link->setAccessibleName(name);
            items->addWidget(link, 0, Qt::AlignVCenter);
            items->addWidget(new RestartCellsStrip(row, maxCount, windowStart, line), 1, Qt::AlignVCenter);
            auto* count = new TokenLabel(QString::number(qulonglong(row.pod.dates.size())), DesignTokens::captionMono(),
                                         SystemColor::secondary, line);
            count->setFixedWidth(countWidth);
            count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items->addWidget(count, 0, Qt::AlignVCenter);
            line->setAccessibleName(
                qs(RestartHeatmapModel::rowAccessibilityLabel(row.pod.name, row.pod.dates, model_->now())));
            column->addWidget(line);
        }
        if (const auto more = RestartHeatmapModel::moreText(rows.size()); !more.empty())
            column->addWidget(new TokenLabel(qs(more), DesignTokens::caption(), SystemColor::tertiary, body));
        column->addWidget(timeAxis(body));
    }
    if (model_->lastFetchFailed())
        column->addWidget(new TokenLabel(QString::fromUtf8(RestartHeatmapModel::failureText), DesignTokens::caption2(),
                                         SystemColor::secondary, body));
    auto* footnote = new TokenLabel(QString::fromUtf8(RestartHeatmapModel::footnote), DesignTokens::caption2(),
                                    SystemColor::tertiary, body);
    footnote->setWordWrap(true);
    column->addWidget(footnote);
    placeBody();
}

} // namespace dorvane::dashboard::ui
