// The replica control of a Deployment, ReplicaSet or StatefulSet: a target stepper and "Scale to N",
// which writes the target through the scale subresource. No confirmation; the target follows the host's
// count while no scale runs.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/WriteAction.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QSpinBox;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::writes::ui {

class ActionButton;
class BusyIndicator;

class ScaleControl : public QWidget {
    Q_OBJECT
public:
    ScaleControl(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                 std::optional<std::string> namespaceName, std::string name, std::int64_t current,
                 QWidget* parent = nullptr);
    ~ScaleControl() override;

    /// The host's count after a reload: the target takes it unless a scale is running.
    void setCurrent(std::int64_t current);
    std::int64_t current() const { return current_; }
    std::int64_t target() const;

    static constexpr int maximumReplicas = 10000;

private:
    void refresh();
    void applyScale();

    client::ResourceKind kind_;
    std::optional<std::string> namespace_;
    std::string name_;
    std::int64_t current_;
    WriteAction action_;
    QSpinBox* stepper_;
    ActionButton* button_;
    BusyIndicator* busy_;
    boost::signals2::scoped_connection connection_;
};

} // namespace dorvane::writes::ui
