// The certificate inventory pane of a cluster window: the filter, the sources' coverage chips, the
// last scan's age with Probe endpoint and Rescan, the summary strip and the 90-day horizon, and the
// table or the placeholder the model's state calls for. It scans while it is shown, again every
// 60 s, in a task keyed by the model's scan key, so a new client scans at once.
#pragma once

#include "Dorvane/certificates/CertificatePresentationRow.h"
#include "Dorvane/components/KeyedPollTask.h"
#include "Dorvane/components/ui/FocusBoundFilter.h"

#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace dorvane::components::ui {
class AgeText;
class EmptyState;
class FlowLayout;
class Popover;
class TokenLabel;
}

namespace dorvane::certificates {
class CertificatesModel;
}

namespace dorvane::certificates::ui {

class CertificateItems;
class ExpiryHorizonBand;
class ManualProbeForm;

class CertificatesView : public QWidget, public components::ui::FocusBoundFilter {
    Q_OBJECT
public:
    explicit CertificatesView(std::shared_ptr<CertificatesModel> model, QWidget* parent = nullptr);
    ~CertificatesView() override;

    CertificatesModel& model() const { return *model_; }
    void focusSearch();
    std::string focusFilterTitle() const override { return "Filter"; }
    void runFocusFilter() override { focusSearch(); }

    static std::vector<CertificatePresentationRow::SortComparator> defaultSortOrder();

    // The parts tests and the window reach.
    QLineEdit* searchField() const { return search_; }
    QPushButton* clearSearchButton() const { return clearSearch_; }
    QPushButton* rescanButton() const { return rescan_; }
    QPushButton* probeEndpointButton() const { return probeEndpoint_; }
    QTableView* table() const { return table_; }
    CertificateItems* items() const { return items_; }
    QWidget* summaryBlock() const { return summary_; }
    QWidget* statStrip() const { return stats_; }
    ExpiryHorizonBand* horizon() const { return horizon_; }
    QWidget* coverageRow() const { return coverageRow_; }
    /// The manual probe form while its popover is open.
    ManualProbeForm* manualProbeForm() const;
    /// "scanned <age> ago" while shown; empty otherwise.
    QString lastScanText() const;

private:
    void buildControls(QWidget* block);
    void followScanKey();
    void showState();
    void showRows();
    void showCoverage();
    void showSummary();
    void selectShown();
    void sortBy(int column);
    void setManualProbeShown(bool shown);
    std::vector<CertificatePresentationRow> currentRows() const;

    std::shared_ptr<CertificatesModel> model_;
    std::vector<CertificatePresentationRow::SortComparator> sortOrder_;
    QLineEdit* search_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    QWidget* coverageRow_ = nullptr;
    components::ui::FlowLayout* coverageFlow_ = nullptr;
    QWidget* lastScan_ = nullptr;
    QProgressBar* scanning_ = nullptr;
    components::ui::AgeText* age_ = nullptr;
    QPushButton* probeEndpoint_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QWidget* summary_ = nullptr;
    QWidget* stats_ = nullptr;
    components::ui::FlowLayout* statsFlow_ = nullptr;
    ExpiryHorizonBand* horizon_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* progressPage_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QTableView* table_ = nullptr;
    CertificateItems* items_ = nullptr;
    QPointer<components::ui::Popover> popover_;
    bool selecting_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    components::KeyedPollTask scan_; // last: cancelled first
};

} // namespace dorvane::certificates::ui
