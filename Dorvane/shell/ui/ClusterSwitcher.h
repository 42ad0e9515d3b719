// The face at the top of a cluster window's sidebar: which context the window shows, and a menu
// that opens a window for any context of the kubeconfig.
#pragma once

#include "Dorvane/session/ClusterSession.h"

#include <QToolButton>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace dorvane::shell::ui {

class ClusterSwitcher : public QToolButton {
    Q_OBJECT
public:
    /// `openContext` opens (or raises) the cluster window of a context name.
    ClusterSwitcher(std::shared_ptr<ClusterSession> session, std::function<void(const std::string&)> openContext,
                    QWidget* parent = nullptr);
    ~ClusterSwitcher() override;

    QSize sizeHint() const override;

    /// The line under the name: the server's host and port, else the cluster name; none without
    /// a bound, listed context.
    static std::optional<std::string> subtitle(const ClusterSession& session);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildMenu();

    std::shared_ptr<ClusterSession> session_;
    std::function<void(const std::string&)> openContext_;
    QMenu* menu_ = nullptr;
    bool hovering_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::shell::ui
