// The inspector column of the Helm mode: the selected release's detail, or "No release selected".
// It loads the displayed revision's payload in a task keyed by the revision, restarted when
// another revision is displayed or a Refresh forgot a failed payload, and cancelled when it goes.
#pragma once

#include "Dorvane/components/KeyedPollTask.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QStackedWidget;

namespace dorvane::components::ui {
class EmptyState;
}

namespace dorvane::helm {
class HelmModel;
}

namespace dorvane::helm::ui {

class ReleaseDetail;

class HelmDetail : public QWidget {
    Q_OBJECT
public:
    HelmDetail(std::shared_ptr<HelmModel> model, QWidget* parent = nullptr);
    ~HelmDetail() override;

    /// The release's detail while one is selected; null otherwise.
    ReleaseDetail* releaseDetail() const;

private:
    void refresh();

    std::shared_ptr<HelmModel> model_;
    QStackedWidget* pages_ = nullptr;
    components::ui::EmptyState* empty_ = nullptr;
    ReleaseDetail* detail_ = nullptr;
    bool refreshQueued_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    components::KeyedPollTask load_; // last: cancelled first
};

} // namespace dorvane::helm::ui
