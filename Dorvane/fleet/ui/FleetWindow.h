// The one "Fleet" window: every kubeconfig context as a card, grouped by name prefix, filtered by
// name and status, probed while the window is shown and no longer once it goes.
#pragma once

#include "Dorvane/fleet/FleetCardContent.h"
#include "Dorvane/fleet/FleetFilter.h"
#include "Dorvane/fleet/FleetModel.h"
#include "Platform/system/EnvironmentVariables.h"

#include <QMainWindow>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dorvane {
class SessionStore;
class UserDefaults;
}

namespace dorvane::components::ui {
class EmptyState;
}

namespace dorvane::fleet::ui {

class FleetContextCard;
class FleetGroupView;
class FleetRemoveContextView;

class FleetWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        EnvironmentVariables environment;
        SessionStore* sessions = nullptr;  // which contexts have a window open; may be absent
        UserDefaults* defaults = nullptr;  // the certificate thresholds; the defaults without
        std::function<void(const std::string& context)> openContext;
        client::TransportLimits probeLimits = client::TransportLimits::standard();
    };

    static constexpr int defaultWidth = 960;
    static constexpr int defaultHeight = 680;

    explicit FleetWindow(Options options, QWidget* parent = nullptr);
    ~FleetWindow() override;

    FleetModel& model() const { return *model_; }
    QLineEdit* filterField() const { return filter_; }
    QComboBox* statusPicker() const { return status_; }
    QAction* refreshAction() const { return refresh_; }
    /// The cards shown now, by context name.
    const std::map<std::string, FleetContextCard*>& cards() const { return cards_; }
    std::vector<FleetGroupView*> groupViews() const;
    components::ui::EmptyState* emptyState() const { return empty_; }
    FleetRemoveContextView* removalSheet() const { return sheet_; }
    /// Asks to remove a context: opens the removal sheet for its entry.
    void requestRemoval(const KubeContextEntry& entry);
    void clearFilters();
    /// Gives keyboard focus to the name filter.
    void focusFilter();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tintToolbarIcon();
    void refresh();
    void showEmptyState();
    FleetFilterInputs filterInputs() const;
    FleetCardInputs cardInputs(const KubeContextEntry& entry) const;
    FleetContextCard* cardFor(const KubeContextEntry& entry);
    void goAway();

    Options options_;
    std::shared_ptr<FleetModel> model_;
    QLineEdit* filter_ = nullptr;
    QComboBox* status_ = nullptr;
    QPushButton* clear_ = nullptr;
    QAction* refresh_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    components::ui::EmptyState* empty_ = nullptr;
    std::map<std::string, FleetContextCard*> cards_;
    std::vector<std::pair<std::string, FleetGroupView*>> groups_;
    std::vector<std::pair<std::string, std::vector<std::string>>> shownShape_;
    std::map<std::string, bool> collapsed_;
    FleetRemoveContextView* sheet_ = nullptr;
    bool away_ = true;
    boost::signals2::scoped_connection modelChanged_;
    boost::signals2::scoped_connection sessionsChanged_;
    boost::signals2::scoped_connection warningChanged_;
    boost::signals2::scoped_connection criticalChanged_;
};

} // namespace dorvane::fleet::ui
