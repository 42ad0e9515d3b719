// The "Actions" card of a section: the guarded write controls of the selected object, kept in place
// while the object reloads so that a write's progress and outcome stay on screen.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/sections/SectionModel.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::writes::ui {
class CronJobActions;
class NodeActions;
class ScaleControl;
} // namespace dorvane::writes::ui

namespace dorvane::sections::ui {

class ActionsCard : public QWidget {
    Q_OBJECT
public:
    ActionsCard(std::shared_ptr<ClusterSession> session, client::ResourceKind kind, const ActionsBlock& block,
                const std::optional<std::string>& rawJSON, QWidget* parent = nullptr);

    /// Whether `block` names the same object and controls, so that `update` can take it.
    bool accepts(const ActionsBlock& block) const;
    /// The object's newer state: the controls follow it while no write of theirs runs.
    void update(const ActionsBlock& block, const std::optional<std::string>& rawJSON);

private:
    ActionsBlock block_;
    writes::ui::ScaleControl* scale_ = nullptr;
    writes::ui::CronJobActions* cronJob_ = nullptr;
    writes::ui::NodeActions* node_ = nullptr;
};

} // namespace dorvane::sections::ui
