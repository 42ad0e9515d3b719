// The detail column of a cluster window while its session is not connected: a progress layout
// while the kubeconfig is read or the session connects, a placeholder with its actions otherwise.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/ConnectionStateContent.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;

namespace dorvane::components::ui {
class EmptyState;
class TokenLabel;
} // namespace dorvane::components::ui

namespace dorvane::shell::ui {

class ConnectionStateView : public QWidget {
    Q_OBJECT
public:
    /// `searchContexts` runs "Search Contexts…"; without one that button is not offered.
    ConnectionStateView(std::shared_ptr<ClusterSession> session, std::function<void()> searchContexts,
                        QWidget* parent = nullptr);
    ~ConnectionStateView() override;

    /// What is shown now.
    const ConnectionStateContent& content() const { return content_; }
    /// The placeholder, shown when the content's layout is one.
    components::ui::EmptyState* placeholder() const { return placeholder_; }

private:
    void refresh();

    std::shared_ptr<ClusterSession> session_;
    std::function<void()> searchContexts_;
    ConnectionStateContent content_;
    QStackedLayout* pages_ = nullptr;
    QWidget* progressPage_ = nullptr;
    components::ui::TokenLabel* progressTitle_ = nullptr;
    components::ui::TokenLabel* progressSubtitle_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::shell::ui
