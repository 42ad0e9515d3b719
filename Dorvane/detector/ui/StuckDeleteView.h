// The detector's pane of a cluster window: the threshold menu, the scan summary and Rescan above
// the terminating objects of the last sweep (or the sweeping indicator, or why nothing shows).
// Its first display sweeps when the window's model has not published a result yet.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace dorvane::components::ui {
class AgeText;
class EmptyState;
class TokenLabel;
}

namespace dorvane::detector {
class StuckDeleteModel;
}

namespace dorvane::writes::ui {
class BusyIndicator;
}

namespace dorvane::detector::ui {

class StuckDeleteView : public QWidget {
    Q_OBJECT
public:
    explicit StuckDeleteView(std::shared_ptr<StuckDeleteModel> model, QWidget* parent = nullptr);
    ~StuckDeleteView() override;

    StuckDeleteModel& model() const { return *model_; }
    QComboBox* thresholdMenu() const { return threshold_; }
    QPushButton* rescanButton() const { return rescan_; }
    QListWidget* list() const { return list_; }
    /// "42 kinds · 3 unlistable · scanned 2m ago", or empty before a result.
    QString summaryText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showScan();
    void showRows();
    void selectShown();

    std::shared_ptr<StuckDeleteModel> model_;
    QComboBox* threshold_ = nullptr;
    QWidget* summary_ = nullptr;
    writes::ui::BusyIndicator* summarySpinner_ = nullptr;
    components::ui::TokenLabel* kinds_ = nullptr;
    components::ui::TokenLabel* unlistableDot_ = nullptr;
    components::ui::TokenLabel* unlistable_ = nullptr;
    components::ui::AgeText* scannedAge_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* sweeping_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<std::string> shownIDs_;
    bool selecting_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::detector::ui
