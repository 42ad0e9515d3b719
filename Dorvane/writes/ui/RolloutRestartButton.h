// "Restart rollout" of a Deployment, StatefulSet or DaemonSet: asks first (an Alt-click skips the
// question when the context is relaxed), then stamps the pod template's restartedAt annotation.
#pragma once

#include "Dorvane/writes/ui/ConfirmedWriteControl.h"

#include <memory>
#include <optional>
#include <string>

namespace dorvane::writes::ui {

class RolloutRestartButton : public ConfirmedWriteControl {
    Q_OBJECT
public:
    RolloutRestartButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                         std::optional<std::string> namespaceName, std::string name, QWidget* parent = nullptr);
    ~RolloutRestartButton() override;

private:
    void refresh() override;
    void handleClick();
    void restart();

    ActionButton* button_;
};

} // namespace dorvane::writes::ui
