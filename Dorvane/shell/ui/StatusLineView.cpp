/*
 * Draws the foot of the sidebar from the last line handed to show(). The badge and the note sit
 * side by side in one layout, and show() leaves one of them visible, chosen by modeNote. The
 * separator and the context bar belong to no child widget: paintEvent() draws them from the
 * context name that show() stored.
 */
#include "Dorvane/shell/ui/StatusLineView.h"

#include "Dorvane/components/ContextPalette.h"
#include "Dorvane/components/ui/ConnectionStateBadge.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace dorvane::shell::ui {

using components::ui::DesignTokens;

StatusLineView::StatusLineView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName("Connection status");
    auto* layout = new QHBoxLayout(this);
    // The context bar stands in the leading 6.
    layout->setContentsMargins(6, 1, 0, 0);
    layout->setSpacing(0);
    badge_ = new components::ui::ConnectionStateBadge(StatusLine::Badge::idle, QString(), this);
    badge_->setPadding(QMargins(8, 8, 10, 8));
    layout->addWidget(badge_, 1);
    note_ = new components::ui::TokenLabel(QString(), DesignTokens::caption(), components::SystemColor::secondary, this);
    note_->setContentsMargins(8, 8, 10, 8);
    note_->hide();
    layout->addWidget(note_, 1);
}

void StatusLineView::show(const StatusLine& line, const std::optional<std::string>& contextName)
{
    line_ = line;
    contextName_ = contextName;
    const QString text = QString::fromStdString(line.text);
    // A mode reports its own state: the note carries no badge that could contradict it.
    badge_->setVisible(!line.modeNote);
    note_->setVisible(line.modeNote.has_value());
    if (line.modeNote)
        note_->setText(text);
    else
        badge_->setState(line.badge, text);
    setToolTip(QString::fromStdString(line.tooltip));
    // The bar's colour comes from contextName_, which no child shows, so this widget has to be
    // repainted itself.
    update();
}

// The hidden widget keeps its earlier text, so the choice here must use the same test as show().
QString StatusLineView::text() const { return line_.modeNote ? note_->text() : badge_->text(); }

void StatusLineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(DesignTokens::color(components::SystemColor::quaternary, palette()));
    // The half pixel centres the one-pixel pen on the top row, which the layout's top margin of 1
    // keeps free.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    if (!contextName_)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignTokens::color(components::contextTint(*contextName_), palette()));
    // Spans x 2 to 5, within the left margin of 6, and stops 4 short of either edge: at height 30
    // it runs from y 4 to 26.
    painter.drawRoundedRect(QRectF(2, 4, 3, height() - 8), 1.5, 1.5);
}

} // namespace dorvane::shell::ui
