#include "Dorvane/dashboard/ui/NamespacePodsCard.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/dashboard/ui/PodsRingChart.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::dashboard::ui {

using components::SystemColor;
using namespace components::ui;

NamespacePodsCard::NamespacePodsCard(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                     QWidget* parent, DashboardPoll::SleepFunction sleep)
    : DashboardCard(QStringLiteral("Pods"), parent),
      model_(std::make_unique<NamespacePodsModel>(std::move(session), std::move(namespaceName), std::move(sleep)))
{
    follow(model_->changed);
}

NamespacePodsCard::~NamespacePodsCard() = default;

void NamespacePodsCard::render()
{
    auto* column = beginBody(BodyWidth::full);
    QWidget* body = column->parentWidget();
    const auto display = model_->display();
    if (display != NamespacePodsModel::Display::chart) {
        const bool empty = display == NamespacePodsModel::Display::empty;
        auto* text = new TokenLabel(QString::fromStdString(model_->displayText()),
                                    empty ? DesignTokens::callout() : DesignTokens::caption(), SystemColor::secondary, body);
        text->setWordWrap(true);
        column->addWidget(text);
        placeBody();
        return;
    }
    const auto buckets = model_->buckets();
    auto* row = new QWidget(body);
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(16);
    items->addWidget(new PodsRingChart(buckets, row), 0, Qt::AlignVCenter);
    // A compact column beside the ring, centred on it.
    auto* legend = new QWidget(row);
    auto* legendRows = new QVBoxLayout(legend);
    legendRows->setContentsMargins(0, 0, 0, 0);
    legendRows->setSpacing(4);
    const QFont caption2 = DesignTokens::caption2();
    for (const auto& bucket : buckets) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(new SymbolView(components::severitySymbolName(bucket.severity),
                                       components::severityTint(bucket.severity), QFontMetrics(caption2).height(), legend));
        line->addWidget(new TokenLabel(QString::fromStdString(bucket.label), DesignTokens::caption(), SystemColor::secondary, legend));
        line->addWidget(new TokenLabel(QString::number(qlonglong(bucket.count)), DesignTokens::captionMono(),
                                       SystemColor::primary, legend));
        line->addStretch(1);
        legendRows->addLayout(line);
    }
    items->addWidget(legend, 0, Qt::AlignVCenter);
    items->addStretch(1);
    // One element for assistive technology, read as the summary.
    row->setAccessibleName(QString::fromStdString(NamespacePodsModel::spokenSummary(buckets)));
    column->addWidget(row);
    placeBody();
}

} // namespace dorvane::dashboard::ui
