// "Restart rollout" of a Deployment, StatefulSet or DaemonSet: asks first (an Alt-click skips the
// question when the context is relaxed), then stamps the pod template's restartedAt annotation.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/WriteAction.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QMessageBox;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::writes::ui {

class ActionButton;
class BusyIndicator;

class RolloutRestartButton : public QWidget {
    Q_OBJECT
public:
    RolloutRestartButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                         std::optional<std::string> namespaceName, std::string name, QWidget* parent = nullptr);
    ~RolloutRestartButton() override;

    /// The confirmation while it is up.
    QMessageBox* confirmation() const;

private:
    void refresh();
    void handleClick();
    void restart();

    std::shared_ptr<ClusterSession> session_;
    client::ResourceKind kind_;
    std::optional<std::string> namespace_;
    std::string name_;
    WriteAction action_;
    ActionButton* button_;
    BusyIndicator* busy_;
    QPointer<QMessageBox> confirmation_;
    boost::signals2::scoped_connection actionConnection_;
    boost::signals2::scoped_connection levelConnection_;
};

} // namespace dorvane::writes::ui
