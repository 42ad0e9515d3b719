// The detail column of a cluster window while its session is not connected: a progress layout
// while the kubeconfig is read or the session connects, a placeholder with its actions otherwise.
#pragma once

#include "Dorvane/session/ClusterSession.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

namespace dorvane::shell::ui {

class ConnectionStateView : public QWidget {
    Q_OBJECT
public:
    /// `searchContexts` runs "Search Contexts…"; without one that button is not offered.
    ConnectionStateView(std::shared_ptr<ClusterSession> session, std::function<void()> searchContexts,
                        QWidget* parent = nullptr);
    ~ConnectionStateView() override;

private:
    void refresh();

    std::shared_ptr<ClusterSession> session_;
    std::function<void()> searchContexts_;
    QStackedLayout* pages_ = nullptr;
    QWidget* progressPage_ = nullptr;
    QLabel* progressTitle_ = nullptr;
    QLabel* progressSubtitle_ = nullptr;
    QWidget* placeholderPage_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* search_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::shell::ui
