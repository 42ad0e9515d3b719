// The Overview tab of a pod: terminating notice, owners, metadata and scheduling, conditions
// (problems first), init containers and containers, its own Events (warnings first), live usage,
// the conditions timeline and the volumes. Made anew for each selected pod.
#pragma once

#include "Dorvane/details/PodOverviewModel.h"
#include "Dorvane/stores/ConditionHistoryStore.h"

#include <QPointer>
#include <QScrollArea>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <set>
#include <vector>

namespace dorvane::components::ui {
class LabelsCard;
class MetricsSparklineCard;
}

namespace dorvane::details::ui {

class DisclosureGroup;

class DescribePodView : public QScrollArea {
    Q_OBJECT
public:
    DescribePodView(std::shared_ptr<ClusterSession> session, kube::Pod pod, QWidget* parent = nullptr);
    ~DescribePodView() override;

    /// A new version of the same pod.
    void setPod(kube::Pod pod);
    PodOverviewModel& model() const { return *model_; }

private:
    void render();
    std::vector<ConditionTransition> transitions() const;
    static QString disclosureKey(const DisclosureGroup* group);

    std::unique_ptr<PodOverviewModel> model_;
    // Kept across renders so that its polling and samples go on.
    QPointer<components::ui::MetricsSparklineCard> metrics_;
    QPointer<components::ui::LabelsCard> labels_;
    std::vector<ConditionTransition> shownTransitions_;
    std::set<QString> expanded_; // the open disclosure groups, by disclosureKey
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::details::ui
