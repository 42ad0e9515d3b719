// "Needs attention": a pod's issues in the pod overview, one per category at first, and every one of
// them in full under "All diagnostics (n)". Without issues the card is not shown at all.
#pragma once

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/details/PodDiagnostics.h"

#include <vector>

namespace dorvane::details::ui {

class PodDiagnosticsCard : public components::ui::ContentCard {
    Q_OBJECT
public:
    explicit PodDiagnosticsCard(std::vector<PodDiagnostics::Issue> issues, QWidget* parent = nullptr);

    const std::vector<PodDiagnostics::Issue>& issues() const { return issues_; }

private:
    std::vector<PodDiagnostics::Issue> issues_;
};

} // namespace dorvane::details::ui
