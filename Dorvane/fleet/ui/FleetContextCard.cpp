#include "Dorvane/fleet/ui/FleetContextCard.h"

#include "Dorvane/components/ContextPalette.h"
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/MonoText.h"
#include "Dorvane/components/ui/StatCell.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TagPill.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/fleet/ui/FleetCardAccessible.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace dorvane::fleet::ui {
namespace {

using components::ui::qs;

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

// "checked <age> ago", right-aligned.
QWidget* ageRow(kube::Timestamp since)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    layout->addWidget(new TokenLabel("checked", DesignTokens::caption2(), SystemColor::tertiary));
    auto* age = new components::ui::AgeText(since);
    age->setFont(DesignTokens::caption2());
    age->setColor(SystemColor::tertiary);
    layout->addWidget(age);
    layout->addWidget(new TokenLabel("ago", DesignTokens::caption2(), SystemColor::tertiary));
    return row;
}

QHBoxLayout* rowLayout(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

FleetContextCard::FleetContextCard(FleetCardInputs inputs, Actions actions, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), actions_(std::move(actions))
{
    FleetCardAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    rebuild();
}

void FleetContextCard::setInputs(FleetCardInputs inputs)
{
    if (inputs == inputs_)
        return;
    inputs_ = std::move(inputs);
    rebuild();
}

QWidget* FleetContextCard::buildFace(const FleetCardContent& content)
{
    auto* face = new QWidget;
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QVBoxLayout(face);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    auto* header = new QWidget;
    auto* headerRow = rowLayout(header, 4);
    headerRow->addWidget(new components::ui::SymbolView("cube.transparent", components::contextTint(inputs_.name), 14));
    auto* name = new components::ui::ElidedTextLabel(qs(inputs_.name), DesignTokens::calloutMonoMedium(), SystemColor::primary);
    headerRow->addWidget(name, 1);
    if (inputs_.isOpen)
        headerRow->addWidget(new components::ui::TagPill("open"));
    stack->addWidget(header);

    auto* status = new QWidget;
    auto* statusRow = rowLayout(status, 4);
    const auto symbol = content.statusSymbol();
    statusRow->addWidget(new components::ui::SymbolView(symbol.name, symbol.color, 13));
    statusRow->addWidget(new TokenLabel(qs(content.statusTitle()), DesignTokens::captionMedium(), SystemColor::primary));
    statusRow->addStretch(1);
    stack->addWidget(status);

    if (const auto certificate = content.clientCertLine())
        stack->addWidget(new components::ui::StatusChip(qs(certificate->text), certificate->severity));
    stack->addWidget(new components::ui::Divider);

    if (const auto* snapshot = content.snapshot()) {
        auto* version = new QWidget;
        auto* versionRow = rowLayout(version, 4);
        versionRow->addWidget(new components::ui::SymbolView("shippingbox", SystemColor::secondary, 13));
        versionRow->addWidget(new components::ui::MonoText(qs(snapshot->serverVersion)));
        versionRow->addStretch(1);
        stack->addWidget(version);
        auto* stats = new QWidget;
        auto* statsRow = rowLayout(stats, 16);
        for (const auto& stat : content.stats())
            statsRow->addWidget(new components::ui::StatCell(qs(stat.label), qs(stat.value)), 0, Qt::AlignTop);
        statsRow->addStretch(1);
        stack->addWidget(stats);
        if (const auto chips = content.problemChips(); !chips.empty()) {
            auto* chipRow = new QWidget;
            auto* flow = new components::ui::FlowLayout(4, chipRow);
            for (const auto& chip : chips)
                flow->addWidget(new components::ui::StatusChip(qs(chip.text), chip.severity));
            stack->addWidget(chipRow);
        }
    }
    if (const auto at = content.resultTime())
        stack->addWidget(ageRow(*at));
    else
        stack->addWidget(new TokenLabel("Contacting the API server\u2026", DesignTokens::caption(), SystemColor::secondary));
    return face;
}

void FleetContextCard::rebuild()
{
    const FleetCardContent content(inputs_, FleetModel::wallClock());
    for (auto* old : {face_, recovery_}) {
        if (!old)
            continue;
        column_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    face_ = recovery_ = nullptr;
    recoveryToggle_ = nullptr;
    face_ = buildFace(content);
    column_->addWidget(face_);

    if (const auto explanation = content.failureExplanation()) {
        recovery_ = new QWidget;
        auto* box = new QVBoxLayout(recovery_);
        box->setContentsMargins(8, 0, 8, 0);
        box->setSpacing(8);
        recoveryToggle_ = new QToolButton;
        recoveryToggle_->setText("Recovery details");
        recoveryToggle_->setAccessibleName("Recovery details");
        recoveryToggle_->setCheckable(true);
        recoveryToggle_->setChecked(recoveryOpen_);
        recoveryToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        recoveryToggle_->setArrowType(recoveryOpen_ ? Qt::DownArrow : Qt::RightArrow);
        recoveryToggle_->setAutoRaise(true);
        box->addWidget(recoveryToggle_, 0, Qt::AlignLeft);
        auto* details = new QWidget;
        auto* detailsBox = new QVBoxLayout(details);
        detailsBox->setContentsMargins(0, 0, 0, 0);
        detailsBox->setSpacing(8);
        auto* text = new TokenLabel(qs(*explanation),
                                    content.explanationIsMono() ? DesignTokens::captionMono() : DesignTokens::caption(),
                                    SystemColor::secondary);
        text->setWordWrap(true);
        text->setSelectable(true);
        detailsBox->addWidget(text);
        auto* again = new QPushButton("Re-probe");
        again->setAccessibleName("Re-probe");
        connect(again, &QPushButton::clicked, this, [this] {
            if (actions_.reprobe)
                actions_.reprobe();
        });
        detailsBox->addWidget(again, 0, Qt::AlignLeft);
        details->setVisible(recoveryOpen_);
        box->addWidget(details);
        connect(recoveryToggle_, &QToolButton::toggled, this, [this, details](bool open) {
            recoveryOpen_ = open;
            details->setVisible(open);
            recoveryToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        column_->addWidget(recovery_);
    } else {
        recoveryOpen_ = false;
    }
    setAccessibleName(qs(content.accessibilitySummary()));
    setToolTip(qs(content.helpText()));
    update();
}

void FleetContextCard::paintEvent(QPaintEvent*)
{
    if (!face_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(face_->geometry());
    QPainterPath shape;
    shape.addRoundedRect(card, DesignTokens::cardCornerRadius, DesignTokens::cardCornerRadius);
    painter.fillPath(shape, DesignTokens::subtleFill(palette()));
    const QColor tint = DesignTokens::color(components::contextTint(inputs_.name), palette());
    QPainterPath strip;
    strip.addRoundedRect(QRectF(card.left() + 2, card.top() + 8, 3, card.height() - 16), 1.5, 1.5);
    painter.fillPath(strip, tint);
    if (hasFocus() || hovering_) {
        const qreal width = hasFocus() ? 2 : 1;
        QColor border = hasFocus() ? DesignTokens::color(SystemColor::accent, palette()) : tint;
        if (!hasFocus())
            border.setAlphaF(0.6);
        QPainterPath edge;
        const qreal inset = width / 2;
        edge.addRoundedRect(card.adjusted(inset, inset, -inset, -inset), DesignTokens::cardCornerRadius - inset,
                            DesignTokens::cardCornerRadius - inset);
        painter.strokePath(edge, QPen(border, width));
    }
}

void FleetContextCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && face_ && face_->geometry().contains(event->position().toPoint()) &&
        actions_.open)
        actions_.open();
    QWidget::mouseReleaseEvent(event);
}

void FleetContextCard::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && actions_.open) {
        actions_.open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FleetContextCard::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction("Open window", this, [this] {
        if (actions_.open)
            actions_.open();
    });
    menu.addAction("Re-probe", this, [this] {
        if (actions_.reprobe)
            actions_.reprobe();
    });
    menu.addSeparator();
    menu.addAction("Remove from kubeconfig\u2026", this, [this] {
        if (actions_.remove)
            actions_.remove();
    });
    menu.exec(event->globalPos());
}

void FleetContextCard::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void FleetContextCard::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void FleetContextCard::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void FleetContextCard::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace dorvane::fleet::ui
