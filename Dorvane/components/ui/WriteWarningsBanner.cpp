/*
 * Builds the whole notice once, in the constructor: a warning symbol, a column with a heading and
 * one wrapped line per warning, and a dismiss button. A click runs the caller's callback and
 * changes nothing in the banner itself, so hiding or deleting it is left to that callback. Only
 * the background is painted here; the child widgets draw themselves over it.
 */
#include "Dorvane/components/ui/WriteWarningsBanner.h"

#include "Dorvane/components/WriteWarningsText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::components::ui {

WriteWarningsBanner::WriteWarningsBanner(std::vector<std::string> warnings, std::function<void()> onDismiss,
                                         QWidget* parent)
    : QFrame(parent), dismiss_(new SymbolButton("xmark", SystemColor::secondary, 14, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new SymbolView("exclamationmark.triangle.fill", SystemColor::orange, 16, this), 0, Qt::AlignTop);

    // Made without a parent; row->addLayout() below takes ownership of it.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    const auto heading = QString::fromStdString(WriteWarningsText::heading(warnings.size()));
    column->addWidget(new TokenLabel(heading, DesignTokens::callout(), SystemColor::primary, this));
    for (const std::string& warning : warnings) {
        auto* text = new TokenLabel(QString::fromStdString(warning), DesignTokens::captionMono(), SystemColor::secondary, this);
        text->setWordWrap(true);
        text->setSelectable(true);
        column->addWidget(text);
    }
    // Height beyond the texts' own goes below them, so the lines stay 2 apart.
    column->addStretch(1);
    // The stretch of 1 gives the column the spare width, while the symbol and the button, at 0,
    // keep their own.
    row->addLayout(column, 1);

    dismiss_->setToolTip(QStringLiteral("Dismiss"));
    dismiss_->setAccessibleName(QStringLiteral("Dismiss"));
    // The callback is moved into the connection, so the parameter is empty after this statement.
    // An empty callback makes the click do nothing.
    connect(dismiss_, &QToolButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss)
            onDismiss();
    });
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(heading);
}

// QFrame's own painting is not called, so a frame style set on the banner would not show.
void WriteWarningsBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, DesignTokens::tintedBackground(DesignTokens::color(SystemColor::orange, palette())));
}

} // namespace dorvane::components::ui
