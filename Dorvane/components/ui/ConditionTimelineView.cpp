#include "Dorvane/components/ui/ConditionTimelineView.h"

#include "Dorvane/components/ConditionTexts.h"
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace dorvane::components::ui {
namespace {

constexpr int railWidth = 8;
constexpr qreal connectorWidth = 1.5;
// The stub above the dot is 5 tall; the rail sits 1 lower than the text block beside it.
constexpr int dotTop = 6;
constexpr int dotSize = 8;

// The column of one row: a stub down to the dot, the dot, and a connector to the row's bottom, where
// the next row's stub continues it. The first row has no stub, the last no connector.
class TimelineRail : public QWidget {
public:
    TimelineRail(SystemColor tint, bool first, bool last, QWidget* parent)
        : QWidget(parent), tint_(tint), first_(first), last_(last)
    {
        setFixedWidth(railWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor line = DesignTokens::color(SystemColor::quaternary, palette());
        const qreal centre = width() / 2.0;
        const QRectF stub(centre - connectorWidth / 2, 0, connectorWidth, dotTop);
        const QRectF connector(centre - connectorWidth / 2, dotTop + dotSize, connectorWidth,
                               std::max(0, height() - dotTop - dotSize));
        if (!first_)
            painter.fillRect(stub, line);
        if (!last_)
            painter.fillRect(connector, line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignTokens::color(tint_, palette()));
        painter.drawEllipse(QRectF(centre - dotSize / 2.0, dotTop, dotSize, dotSize));
    }

private:
    SystemColor tint_;
    bool first_;
    bool last_;
};

// A reason on one line, shortened in the middle when the row is too narrow for it.
class MiddleElidedLabel : public TokenLabel {
public:
    using TokenLabel::TokenLabel;

    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("a…z")), sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

QWidget* makeRow(const ConditionTimelineView::Entry& entry, bool first, bool last, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new TimelineRail(entry.tint, first, last, row));

    auto* block = new QVBoxLayout;
    block->setContentsMargins(0, 0, 0, last ? 0 : 12);
    block->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    header->addWidget(new TokenLabel(entry.type, DesignTokens::calloutMonoMedium(), SystemColor::primary, row));
    header->addWidget(new TokenLabel(entry.status, DesignTokens::caption(), entry.tint, row));
    if (entry.reason && !entry.reason->isEmpty()) {
        auto* reason = new MiddleElidedLabel(*entry.reason, DesignTokens::captionMono(), SystemColor::secondary, row);
        reason->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        header->addWidget(reason, 0);
    }
    header->addSpacing(4);
    header->addStretch(1);
    if (entry.time) {
        auto* age = new AgeText(*entry.time, std::nullopt, {}, row);
        age->setFont(DesignTokens::captionMono());
        age->setColor(SystemColor::tertiary);
        header->addWidget(age);
    } else {
        header->addWidget(new TokenLabel(ConditionTimelineView::missingTimeText(), DesignTokens::captionMono(),
                                         SystemColor::tertiary, row));
    }
    block->addLayout(header);
    if (entry.message && !entry.message->isEmpty()) {
        auto* message = new TokenLabel(*entry.message, DesignTokens::caption(), SystemColor::secondary, row);
        message->setWordWrap(true);
        message->setSelectable(true);
        block->addWidget(message);
    }
    line->addLayout(block, 1);

    const std::optional<std::string> reason =
        entry.reason ? std::optional<std::string>(entry.reason->toStdString()) : std::nullopt;
    row->setAccessibleName(QString::fromStdString(
        conditionTransitionAccessibilityLabel(entry.type.toStdString(), entry.status.toStdString(), reason)));
    return row;
}

} // namespace

ConditionTimelineView::ConditionTimelineView(std::vector<Entry> entries, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        QWidget* row = makeRow(entries_[i], i == 0, i + 1 == entries_.size(), this);
        rows_.push_back(row);
        column->addWidget(row);
    }
}

QString ConditionTimelineView::missingTimeText()
{
    return QStringLiteral("—");
}

} // namespace dorvane::components::ui
