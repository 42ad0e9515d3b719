// The detail of one terminating object in the inspector: header, terminating banner, finalizers,
// owner references, recent events, the Force cleanup card (nudge and the finalizer form) and the
// way to the object's own table. It keeps its view state (events, nudge) while a rescan replaces
// the record of the same object.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace dorvane::components::ui {
class ContentCard;
class Popover;
class StatusChip;
class TokenLabel;
}

namespace dorvane::writes::ui {
class BusyIndicator;
}

namespace dorvane::detector {
class StuckDeleteModel;
class StuckObjectDetailModel;
}

namespace dorvane::detector::ui {

class FinalizerStripForm;

class StuckObjectDetailView : public QWidget {
    Q_OBJECT
public:
    StuckObjectDetailView(std::shared_ptr<StuckDeleteModel> model, std::string objectID, QWidget* parent = nullptr);
    ~StuckObjectDetailView() override;

    StuckObjectDetailModel& detail() const { return *detail_; }
    /// Redraws from the model's current record.
    void refresh();

    QPushButton* nudgeButton() const { return nudge_; }
    QPushButton* stripButton() const { return strip_; }
    /// The finalizer form while it is shown.
    FinalizerStripForm* stripForm() const;
    void openStripForm();

private:
    void refreshHeader();
    void refreshCards();
    void refreshEvents();
    void refreshActions();

    std::shared_ptr<StuckDeleteModel> model_;
    std::unique_ptr<StuckObjectDetailModel> detail_;
    components::ui::TokenLabel* kindName_ = nullptr;
    components::ui::StatusChip* ownerChip_ = nullptr;
    components::ui::TokenLabel* bannerTitle_ = nullptr;
    components::ui::TokenLabel* bannerDetail_ = nullptr;
    components::ui::ContentCard* finalizers_ = nullptr;
    components::ui::ContentCard* owners_ = nullptr;
    components::ui::ContentCard* events_ = nullptr;
    components::ui::ContentCard* cleanup_ = nullptr;
    QPushButton* nudge_ = nullptr;
    QPushButton* strip_ = nullptr;
    writes::ui::BusyIndicator* nudgeBusy_ = nullptr;
    QWidget* nudgeOutcome_ = nullptr;
    components::ui::Popover* stripPopover_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::detector::ui
