#include "Dorvane/certificates/ui/CertificateWidgets.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace dorvane::certificates::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;
using components::ui::TokenLabel;

namespace {

QDateTime localTime(kube::Timestamp time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

QString timeWithSeconds(kube::Timestamp time)
{
    return QLocale().toString(localTime(time).time(), QStringLiteral("HH:mm:ss"));
}

} // namespace

kube::Timestamp timeNow()
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now());
}

QString certificateDateText(kube::Timestamp time)
{
    const QDateTime local = localTime(time);
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QWidget* coverageChip(const CertSourceCoverage& source, QWidget* parent)
{
    const auto chip = CoverageChipContent::of(source);
    auto* label = new components::ui::SymbolTextLabel(parent);
    label->setSymbol(chip.symbol, chip.iconColor);
    label->setText(qs(chip.text));
    label->setTextColor(chip.textColor);
    label->setTextFont(DesignTokens::caption2());
    label->setSpacing(2);
    label->setToolTip(qs(chip.help));
    label->setAccessibleName(qs(chip.accessibilityText(source)));
    label->setObjectName(qs("coverage-" + source.id));
    return label;
}

QWidget* certStat(const CertStatContent& stat, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* count = new TokenLabel(QString::number(stat.count), DesignTokens::title3SemiboldDigits(), stat.countColor(), box);
    count->setObjectName("count");
    layout->addWidget(count);
    auto* caption = new components::ui::SymbolTextLabel(box);
    caption->setSymbol(stat.symbol, SystemColor::secondary);
    caption->setText(qs(stat.label));
    caption->setTextColor(SystemColor::secondary);
    caption->setTextFont(DesignTokens::caption2());
    layout->addWidget(caption);
    box->setAccessibleName(qs(stat.label) + QStringLiteral(": ") + QString::number(stat.count));
    return box;
}

QWidget* findingChips(const std::vector<FindingChip>& chips, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const auto& chip : chips)
        layout->addWidget(new components::ui::StatusChip(qs(chip.text), chip.severity, row));
    layout->addStretch();
    return row;
}

QWidget* probeResultView(const CertProbeAttempt& attempt, QWidget* parent)
{
    const auto content = ProbeResultContent::of(
        attempt, [](kube::Timestamp time) { return certificateDateText(time).toStdString(); },
        [](kube::Timestamp time) { return timeWithSeconds(time).toStdString(); });
    auto* box = new QWidget(parent);
    box->setObjectName("probeResult");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (content.error) {
        auto* row = new QWidget(box);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        rowLayout->addWidget(new components::ui::SymbolView("xmark.octagon.fill", SystemColor::red, 14, row), 0, Qt::AlignTop);
        auto* message = new TokenLabel(qs(*content.error), DesignTokens::caption(), SystemColor::primary, row);
        message->setWordWrap(true);
        message->setObjectName("probeError");
        message->setSelectable(true);
        rowLayout->addWidget(message, 1);
        layout->addWidget(row);
        return box;
    }
    auto* verdict = new components::ui::StatusChip(qs(content.verdict.text), content.verdict.severity, box);
    verdict->setObjectName("probeVerdict");
    layout->addWidget(verdict);
    if (content.explanation) {
        auto* explanation = new TokenLabel(qs(*content.explanation), DesignTokens::caption(), SystemColor::primary, box);
        explanation->setWordWrap(true);
        layout->addWidget(explanation);
    }
    for (const auto& row : content.rows)
        layout->addWidget(new components::ui::KeyValueRow(qs(row.key), qs(row.value), true, box));
    auto* footer = new TokenLabel(qs(content.footer), DesignTokens::caption2(), SystemColor::tertiary, box);
    footer->setObjectName("probeFooter");
    layout->addWidget(footer);
    return box;
}

} // namespace dorvane::certificates::ui
