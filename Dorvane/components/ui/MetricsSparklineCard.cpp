#include "Dorvane/components/ui/MetricsSparklineCard.h"

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SparklineChart.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::components::ui {

namespace {

using Metric = SparklineHistory::Metric;

QWidget* metricRow(const SparklineHistory& history, Metric metric, bool lastFetchFailed, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new TokenLabel(QString::fromStdString(SparklineHistory::label(metric)), DesignTokens::caption(),
                                 SystemColor::secondary, row);
    label->setFixedWidth(52);
    layout->addWidget(label);
    auto* chart = new SparklineChart(row);
    chart->setPoints(history.chartPoints(metric));
    chart->setAccessibleName(QString::fromStdString(SparklineHistory::label(metric)) + QStringLiteral(" chart"));
    layout->addWidget(chart, 1);
    auto* value = new TokenLabel(QString::fromStdString(history.latestText(metric, lastFetchFailed)),
                                 DesignTokens::calloutMonoMedium(), SystemColor::primary, row);
    value->setMinimumWidth(72);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    row->setAccessibleName(QString::fromStdString(history.accessibilityLabel(metric)));
    return row;
}

} // namespace

MetricsSparklineCard::MetricsSparklineCard(MetricsPollSource source,
                                           MetricsSparklineModel::Target target, QWidget* parent,
                                           MetricsSparklineModel::Environment environment)
    : LiveContentCard(QStringLiteral("Live usage"), parent),
      model_(std::make_unique<MetricsSparklineModel>(std::move(source), std::move(target), std::move(environment)))
{
    setAccessibleName(QStringLiteral("Live usage"));
    follow(model_->changed);
}

MetricsSparklineCard::~MetricsSparklineCard() = default;

void MetricsSparklineCard::render()
{
    // Hidden while metrics are unavailable, and shown again only if it was hidden for that: showing
    // a card that has no parent yet would open it as a window of its own.
    if (!model_->shown() && !isHidden()) {
        hide();
        hiddenForMetrics_ = true;
    } else if (model_->shown() && hiddenForMetrics_) {
        show();
        hiddenForMetrics_ = false;
    }
    auto* column = beginBody(BodyWidth::full, 8);
    QWidget* body = column->parentWidget();
    const SparklineHistory& history = model_->history();
    if (history.empty()) {
        auto* text = new TokenLabel(QString::fromStdString(model_->placeholderText()), DesignTokens::caption(),
                                    SystemColor::secondary, body);
        text->setWordWrap(true);
        column->addWidget(text);
    } else {
        column->addWidget(metricRow(history, Metric::cpu, model_->lastFetchFailed(), body));
        column->addWidget(metricRow(history, Metric::memory, model_->lastFetchFailed(), body));
        column->addWidget(new TokenLabel(QString::fromStdString(history.footerText()), DesignTokens::caption2(),
                                         SystemColor::tertiary, body));
    }
    placeBody();
}

} // namespace dorvane::components::ui
