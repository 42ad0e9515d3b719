#include "Dorvane/components/ui/ConditionRow.h"

#include "Dorvane/components/ConditionTexts.h"
#include "Dorvane/components/ui/AgeText.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace dorvane::components::ui {
namespace {

std::optional<std::string> toStd(const std::optional<QString>& text)
{
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

QString transitionTooltip(kube::Timestamp moment)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime();
    return QStringLiteral("Last transition: ") + QLocale().toString(local, QLocale::ShortFormat);
}

} // namespace

ConditionRow::ConditionRow(Condition condition, QWidget* parent) : QWidget(parent), condition_(std::move(condition))
{
    // The age sits at the trailing edge of all the width the row is given.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    const QFont typeFont = DesignTokens::calloutMonoMedium();
    header->addWidget(new SymbolView(condition_.symbolName.toStdString(), condition_.tint,
                                     QFontMetrics(typeFont).height(), this));
    header->addWidget(new TokenLabel(condition_.type, typeFont, SystemColor::primary, this));
    header->addWidget(new TokenLabel(condition_.status, DesignTokens::calloutMono(), SystemColor::secondary, this));
    if (condition_.reason)
        header->addWidget(new TokenLabel(*condition_.reason, DesignTokens::captionMono(), SystemColor::secondary, this));
    header->addStretch(1);
    if (condition_.lastTransition) {
        age_ = new AgeText(*condition_.lastTransition, std::nullopt, {}, this);
        age_->setFont(DesignTokens::captionMono());
        age_->setColor(SystemColor::tertiary);
        age_->setToolTip(transitionTooltip(*condition_.lastTransition));
        header->addWidget(age_);
    }
    column->addLayout(header);

    if (condition_.message && !condition_.message->isEmpty()) {
        auto* message = new TokenLabel(*condition_.message, DesignTokens::caption(), SystemColor::secondary, this);
        message->setWordWrap(true);
        message->setSelectable(true);
        message->setContentsMargins(22, 0, 0, 0);
        column->addWidget(message);
    }

    setAccessibleName(QString::fromStdString(conditionAccessibilityLabel(
        condition_.type.toStdString(), condition_.status.toStdString(), toStd(condition_.reason),
        toStd(condition_.message))));
}

} // namespace dorvane::components::ui
