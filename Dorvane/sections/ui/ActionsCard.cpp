/*
 * Fills the "Actions" card with one write control for each entry of the block and later feeds
 * newer object state into the same widgets. The constructor creates the controls and remembers
 * those that need updates. A caller asks accepts first and calls update only when it agrees;
 * otherwise the card has to be built anew, since update neither adds nor removes controls.
 */
#include "Dorvane/sections/ui/ActionsCard.h"

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/ui/CronJobActions.h"
#include "Dorvane/writes/ui/NodeActions.h"
#include "Dorvane/writes/ui/RolloutRestartButton.h"
#include "Dorvane/writes/ui/ScaleControl.h"

#include <QVBoxLayout>

namespace dorvane::sections::ui {

namespace {

// The taints the editor starts from; a body that is not JSON gives none.
std::vector<writes::MutationService::NodeTaint> taintsOf(const std::optional<std::string>& rawJSON)
{
    if (!rawJSON)
        return {};
    // The try covers both the parse and the reading of the taints, so a standard exception from
    // either gives an empty list.
    try {
        return writes::MutationService::nodeTaints(client::JSONValue::parse(*rawJSON));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

ActionsCard::ActionsCard(std::shared_ptr<ClusterSession> session, client::ResourceKind kind, const ActionsBlock& block,
                         const std::optional<std::string>& rawJSON, QWidget* parent)
    : QWidget(parent), block_(block)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new components::ui::ContentCard(QStringLiteral("Actions"), this);
    layout->addWidget(card);
    using Control = ActionsBlock::Control;
    // A divider goes before each control except the first, so three controls get two dividers and
    // none at the edges.
    bool first = true;
    for (const Control control : block.controls) {
        if (!first)
            card->addContent(new components::ui::Divider);
        first = false;
        switch (control) {
        case Control::scale:
            scale_ = new writes::ui::ScaleControl(session, kind, block.namespaceName, block.name, block.currentReplicas);
            card->addContent(scale_);
            break;
        case Control::rolloutRestart:
            // No pointer is kept for the restart button, because it depends only on the object's
            // kind and name, which stay the same through update.
            card->addContent(new writes::ui::RolloutRestartButton(session, kind, block.namespaceName, block.name));
            break;
        case Control::cronJob:
            cronJob_ = new writes::ui::CronJobActions(session, kind, block.namespaceName, block.name, block.suspended, rawJSON);
            card->addContent(cronJob_);
            break;
        case Control::node:
            node_ = new writes::ui::NodeActions(session, block.name, block.uid, block.cordoned, taintsOf(rawJSON));
            card->addContent(node_);
            break;
        }
    }
}

bool ActionsCard::accepts(const ActionsBlock& block) const
{
    // Replicas, suspension, cordoning and uid are left out on purpose of the comparison: they are
    // the values update passes on.
    return block.controls == block_.controls && block.namespaceName == block_.namespaceName && block.name == block_.name;
}

void ActionsCard::update(const ActionsBlock& block, const std::optional<std::string>& rawJSON)
{
    block_ = block;
    // A null pointer means the block did not ask for that control. The taints are parsed again
    // only when there is a node control.
    if (scale_)
        scale_->setCurrent(block.currentReplicas);
    if (cronJob_) {
        cronJob_->setSuspended(block.suspended);
        cronJob_->setRawJSON(rawJSON);
    }
    if (node_)
        node_->setNode(block.uid, block.cordoned, taintsOf(rawJSON));
}

} // namespace dorvane::sections::ui
