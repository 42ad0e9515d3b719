#include "Dorvane/writes/ui/NodeActions.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/DrainSheet.h"
#include "Dorvane/writes/ui/TaintEditorForm.h"
#include "Dorvane/writes/ui/WriteOutcomeArea.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dorvane::writes::ui {

NodeActions::NodeActions(std::shared_ptr<ClusterSession> session, std::string name, std::optional<std::string> uid,
                         bool cordoned, std::vector<MutationService::NodeTaint> taints, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), name_(std::move(name)), uid_(std::move(uid)),
      cordoned_(cordoned), taints_(std::move(taints)), action_(session_)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    cordonButton_ = new ActionButton(QStringLiteral("Cordon"), "nosign");
    taintButton_ = new ActionButton(QStringLiteral("Edit taints"), "leaf");
    taintButton_->setToolTip(QStringLiteral("View, add, or remove this node's taints"));
    drainButton_ = new ActionButton(QStringLiteral("Drain\u2026"), "arrow.down.to.line");
    drainButton_->setToolTip(QStringLiteral("Cordon this node and evict its pods"));
    busy_ = new BusyIndicator;
    row->addWidget(cordonButton_);
    row->addWidget(taintButton_);
    row->addWidget(drainButton_);
    row->addWidget(busy_);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(new WriteOutcomeArea(action_));

    taintPopover_ = new components::ui::Popover(taintButton_);
    taintPopover_->setAccessibleName(QStringLiteral("Edit taints"));
    // A closed editor is dropped with its load: the next opening starts from the host's taints.
    connect(taintPopover_, &components::ui::Popover::dismissed, this, [this] { taintPopover_->setContent(nullptr); });

    connect(cordonButton_, &QAbstractButton::clicked, this, [this] { toggleCordon(); });
    connect(taintButton_, &QAbstractButton::clicked, this, [this] { toggleTaintEditor(); });
    connect(drainButton_, &QAbstractButton::clicked, this, [this] { openDrain(); });
    drainRunFactory_ = [](std::string name, std::string uid) {
        return std::make_unique<DrainRun>(std::move(name), std::move(uid));
    };
    actionConnection_ = action_.changed.connect([this] { refresh(); });
    refresh();
}

NodeActions::~NodeActions() = default;

DrainSheet* NodeActions::drainSheet() const { return drainSheet_; }

void NodeActions::setNode(std::optional<std::string> uid, bool cordoned, std::vector<MutationService::NodeTaint> taints)
{
    uid_ = std::move(uid);
    cordoned_ = cordoned;
    taints_ = std::move(taints);
    refresh();
}

void NodeActions::refresh()
{
    const bool busy = action_.isBusy();
    const bool hasUID = uid_ && !uid_->empty();
    const QString title = cordoned_ ? QStringLiteral("Uncordon") : QStringLiteral("Cordon");
    cordonButton_->setText(title);
    cordonButton_->setAccessibleName(title);
    cordonButton_->setSymbol(cordoned_ ? "checkmark.circle" : "nosign");
    cordonButton_->setToolTip(QString::fromStdString(MutationService::cordonCommand(name_, !cordoned_)));
    cordonButton_->setEnabled(!busy && hasUID);
    taintButton_->setEnabled(!busy);
    drainButton_->setEnabled(!busy && hasUID);
    busy_->setVisible(busy);
}

void NodeActions::toggleCordon()
{
    if (!uid_ || uid_->empty())
        return;
    const bool unschedulable = !cordoned_;
    action_.start(cordoned_ ? "Uncordon failed: " : "Cordon failed: ",
                  [name = name_, uid = *uid_, unschedulable](client::DynamicClient client) {
                      return MutationService::cordon(std::move(client), name, uid, unschedulable);
                  });
}

void NodeActions::toggleTaintEditor()
{
    if (taintPopover_->isVisible()) {
        taintPopover_->close();
        return;
    }
    components::ui::Popover* popover = taintPopover_;
    taintPopover_->setContent(new TaintEditorForm(session_, name_, taints_, [popover] { popover->close(); }));
    taintPopover_->open();
}

} // namespace dorvane::writes::ui

namespace dorvane::writes::ui {

void NodeActions::openDrain()
{
    if (drainSheet_ || !uid_ || uid_->empty())
        return;
    // Each opening drains from a new run in its starting state.
    auto* sheet = new DrainSheet(session_, drainRunFactory_(name_, *uid_), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    drainSheet_ = sheet;
    sheet->open();
}

} // namespace dorvane::writes::ui
