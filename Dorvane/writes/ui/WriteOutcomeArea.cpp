#include "Dorvane/writes/ui/WriteOutcomeArea.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "Dorvane/writes/WriteAction.h"

#include <QLabel>
#include <QVBoxLayout>

namespace dorvane::writes::ui {

using components::ui::DesignTokens;

WriteOutcomeArea::WriteOutcomeArea(WriteAction& action, QWidget* parent)
    : QWidget(parent), action_(action), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    connection_ = action_.changed.connect([this] { refresh(); });
    refresh();
}

QWidget* WriteOutcomeArea::errorBanner(const QString& text, QWidget* parent)
{
    // Status bodies are JSON without spaces: let the lines break after their commas.
    QString shown = text;
    shown.replace(QLatin1Char(','), QStringLiteral(",\u200b"));
    auto* label = new QLabel(shown);
    label->setFont(DesignTokens::captionMono());
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(text);
    auto* banner = new components::ui::StatusBanner(components::StatusSeverity::warning, true, label, parent);
    banner->setAccessibleName(QStringLiteral("Write error"));
    return banner;
}

void WriteOutcomeArea::refresh()
{
    const WriteOutcome& outcome = action_.outcome();
    // Only what the banners show counts: going in flight and back shows the same nothing.
    if (outcome.isFailed() == shown_.isFailed() && outcome.message() == shown_.message() &&
        outcome.warnings() == shown_.warnings())
        return;
    shown_ = outcome;
    // The dismiss button of a banner may be what changed the action: its banner goes later.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (shown_.isFailed())
        layout_->addWidget(errorBanner(QString::fromStdString(shown_.message())));
    if (!shown_.warnings().empty()) {
        WriteAction* action = &action_;
        layout_->addWidget(new components::ui::WriteWarningsBanner(shown_.warnings(), [action] { action->dismissWarnings(); }));
    }
    setVisible(shown_.isFailed() || !shown_.warnings().empty());
}

} // namespace dorvane::writes::ui
