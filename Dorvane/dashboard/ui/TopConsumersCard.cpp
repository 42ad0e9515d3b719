#include "Dorvane/dashboard/ui/TopConsumersCard.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ObjectLink.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::dashboard::ui {

using components::SystemColor;
using namespace components::ui;

TopConsumersCard::TopConsumersCard(std::shared_ptr<ClusterSession> session, std::string namespaceName, QWidget* parent)
    : DashboardCard(QStringLiteral("Top consumers"), parent),
      model_(std::make_unique<TopConsumersModel>(std::move(session), std::move(namespaceName)))
{
    follow(model_->changed);
}

TopConsumersCard::~TopConsumersCard() = default;

void TopConsumersCard::render()
{
    setVisible(model_->visible());
    auto* column = beginBody(BodyWidth::full, 8);
    QWidget* body = column->parentWidget();
    const auto rows = model_->rows();
    if (rows.empty()) {
        column->addWidget(new TokenLabel(QStringLiteral("Collecting the first sample\u2026"), DesignTokens::caption(),
                                         SystemColor::secondary, body));
        placeBody();
        return;
    }
    const auto list = [&](const char* heading, const std::vector<TopConsumersModel::Row>& ranked,
                          std::string (*value)(const TopConsumersModel::Row&)) {
        column->addWidget(new TokenLabel(QString::fromUtf8(heading), DesignTokens::caption2(), SystemColor::tertiary, body));
        for (const auto& row : ranked) {
            auto* line = new QWidget(body);
            auto* items = new QHBoxLayout(line);
            items->setContentsMargins(0, 0, 0, 0);
            items->setSpacing(8);
            const QString name = QString::fromStdString(row.name);
            auto* link = new ObjectLink(name, [model = model_.get(), pod = row.name] { model->open(pod); }, line);
            link->setToolTip(QStringLiteral("Open ") + name);
            link->setAccessibleName(name);
            items->addWidget(link, 0, Qt::AlignVCenter);
            items->addSpacing(12);
            items->addStretch(1);
            items->addWidget(new TokenLabel(QString::fromStdString(value(row)), DesignTokens::captionMono(),
                                            SystemColor::secondary, line),
                             0, Qt::AlignVCenter);
            column->addWidget(line);
        }
    };
    list("by CPU", TopConsumersModel::topByCPU(rows), &TopConsumersModel::cpuText);
    list("by memory", TopConsumersModel::topByMemory(rows), &TopConsumersModel::memoryText);
    placeBody();
}

} // namespace dorvane::dashboard::ui
