/*
 * Builds a pod's attention card once, in the constructor: short rows for the summary of the
 * issues, then a group with all of them in full when the short rows could leave something out. The
 * rows are not updated later, so other issues need a new card.
 */
#include "Dorvane/details/ui/PodDiagnosticsCard.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/LineLimitedLabel.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/details/ui/DisclosureGroup.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::details::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::LineLimitedLabel;


// Compact rows hold each text to two lines; full rows show all of it.
QWidget* issueRow(const PodDiagnostics::Issue& issue, bool compact, QWidget* parent)
{
    const int lines = compact ? 2 : 0;
    auto* row = new QWidget(parent);
    // The title "A" and the message "B" are announced as "A. B"; without a message the full stop
    // goes too.
    row->setAccessibleName(issue.message.empty() ? qs(issue.title) : qs(issue.title + ". " + issue.message));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QFont titleFont = DesignTokens::captionMedium();
    // As tall as one title line and held to the top, so the symbol stays beside the first line
    // when the texts wrap.
    layout->addWidget(new components::ui::SymbolView(components::severitySymbolName(issue.severity),
                                                    components::severityTint(issue.severity),
                                                    QFontMetrics(titleFont).height(), row),
                      0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new LineLimitedLabel(qs(issue.title), titleFont, SystemColor::primary, lines, row));
    if (!issue.message.empty())
        texts->addWidget(
            new LineLimitedLabel(qs(issue.message), DesignTokens::caption(), SystemColor::secondary, lines, row));
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

PodDiagnosticsCard::PodDiagnosticsCard(std::vector<PodDiagnostics::Issue> issues, QWidget* parent)
    : ContentCard(QStringLiteral("Needs attention"), parent), issues_(std::move(issues))
{
    setAccessibleName(QStringLiteral("Needs attention"));
    setVisible(!issues_.empty());
    const auto summary = PodDiagnostics::summary(issues_);
    for (const auto& issue : summary)
        addContent(issueRow(issue, true, this));
    const bool anyMessage =
        std::any_of(issues_.begin(), issues_.end(), [](const auto& issue) { return !issue.message.empty(); });
    // A message may be cut to two lines above, and a summary shorter than the list drops issues.
    // Three issues in two rows give 2 < 3 and "All diagnostics (3)"; one issue without a message,
    // in one row, gives no group.
    if (anyMessage || summary.size() < issues_.size()) {
        auto* all = new details::ui::DisclosureGroup(
            QStringLiteral("All diagnostics (%1)").arg(issues_.size()), DesignTokens::caption(), this);
        all->setAccessibleName(QStringLiteral("All diagnostics"));
        for (const auto& issue : issues_)
            all->addContent(issueRow(issue, false, all));
        addContent(all);
    }
}

} // namespace dorvane::details::ui
