#include "Dorvane/components/ui/NodePressureCard.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/CapacityBar.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::components::ui {

namespace {


QHBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

// A value followed at once by its percentage, trailing-aligned in a column of `width`.
QWidget* amount(const QString& value, const QFont& valueFont, SystemColor valueColor, const QString& percent,
                int width, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    cell->setFixedWidth(width);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new TokenLabel(value, valueFont, valueColor, cell), 0, Qt::AlignBaseline);
    if (!percent.isEmpty())
        layout->addWidget(new TokenLabel(percent, DesignTokens::captionMono(), SystemColor::secondary, cell), 0,
                          Qt::AlignBaseline);
    return cell;
}

QWidget* dash(int width, QWidget* parent)
{
    auto* label = new TokenLabel(QStringLiteral("\u2014"), DesignTokens::captionMono(), SystemColor::tertiary, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QWidget* header(bool live, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = rowLayout(row);
    layout->addSpacing(NodePressureCard::labelWidth);
    layout->addStretch(1);
    const auto column = [&](const char* title, int width) {
        auto* label = new TokenLabel(QString::fromUtf8(title), DesignTokens::caption2(), SystemColor::tertiary, row);
        label->setFixedWidth(width);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(label);
    };
    column("requested", NodePressureCard::requestedWidth);
    if (live)
        column("live", NodePressureCard::liveWidth);
    column("allocatable", NodePressureCard::allocatableWidth);
    return row;
}

QWidget* resourceRow(const NodePressureRow& data, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = rowLayout(row);
    auto* label = new TokenLabel(qs(data.label), DesignTokens::caption(), SystemColor::secondary, row);
    label->setFixedWidth(NodePressureCard::labelWidth);
    layout->addWidget(label);
    layout->addWidget(new CapacityBar(data.fraction, data.tick, row), 1, Qt::AlignVCenter);
    layout->addWidget(amount(qs(data.requested), DesignTokens::calloutMonoMedium(), SystemColor::primary,
                             qs(data.requestedPercent), NodePressureCard::requestedWidth, row));
    if (data.live) {
        if (data.live->value)
            layout->addWidget(amount(qs(*data.live->value), DesignTokens::calloutMono(), SystemColor::primary,
                                     qs(data.live->percent), NodePressureCard::liveWidth, row));
        else
            layout->addWidget(dash(NodePressureCard::liveWidth, row));
    }
    auto* allocatable = new TokenLabel(qs(data.allocatable), DesignTokens::calloutMono(), SystemColor::secondary, row);
    allocatable->setFixedWidth(NodePressureCard::allocatableWidth);
    allocatable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(allocatable);
    row->setAccessibleName(qs(data.accessibilityLabel));
    return row;
}

} // namespace

NodePressureCard::NodePressureCard(MetricsPollSource source, std::string nodeName,
                                   NodePressureModel::Allocatable allocatable, QWidget* parent,
                                   NodePressureModel::SleepFunction sleep)
    : LiveContentCard(QStringLiteral("Scheduling pressure"), parent),
      model_(std::make_unique<NodePressureModel>(std::move(source), std::move(nodeName), std::move(allocatable),
                                                 std::move(sleep)))
{
    setAccessibleName(QStringLiteral("Scheduling pressure"));
    follow(model_->changed);
}

NodePressureCard::~NodePressureCard() = default;

void NodePressureCard::render()
{
    auto* column = beginBody(BodyWidth::full);
    QWidget* body = column->parentWidget();
    const auto rows = model_->rows();
    if (rows.empty()) {
        auto* placeholder = new TokenLabel(qs(model_->placeholderText()), DesignTokens::caption(),
                                           SystemColor::secondary, body);
        placeholder->setWordWrap(true);
        column->addWidget(placeholder);
    } else {
        column->addWidget(header(model_->metricsAvailable(), body));
        for (const auto& row : rows)
            column->addWidget(resourceRow(row, body));
    }
    placeBody();
}

} // namespace dorvane::components::ui
