#include "Dorvane/writes/ui/ScaleControl.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/WriteTexts.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/WriteOutcomeArea.h"

#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::writes::ui {

using components::ui::DesignTokens;

ScaleControl::ScaleControl(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                           std::optional<std::string> namespaceName, std::string name, std::int64_t current,
                           QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), namespace_(std::move(namespaceName)), name_(std::move(name)),
      current_(current), action_(std::move(session))
{
    setAccessibleName(QStringLiteral("Scale"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    stepper_ = new QSpinBox;
    stepper_->setRange(0, maximumReplicas);
    stepper_->setSingleStep(1);
    stepper_->setSuffix(QStringLiteral(" replicas"));
    stepper_->setFont(DesignTokens::calloutMono());
    stepper_->setAccessibleName(QStringLiteral("Replicas"));
    stepper_->setValue(int(std::clamp<std::int64_t>(current_, 0, maximumReplicas)));
    button_ = new ActionButton(QString(), "");
    busy_ = new BusyIndicator;
    row->addWidget(stepper_);
    row->addWidget(button_);
    row->addWidget(busy_);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(new WriteOutcomeArea(action_));

    connect(stepper_, &QSpinBox::valueChanged, this, [this] { refresh(); });
    connect(button_, &QAbstractButton::clicked, this, [this] { applyScale(); });
    connection_ = action_.changed.connect([this] { refresh(); });
    refresh();
}

ScaleControl::~ScaleControl() = default;

std::int64_t ScaleControl::target() const { return stepper_->value(); }

void ScaleControl::setCurrent(std::int64_t current)
{
    if (current == current_)
        return;
    current_ = current;
    if (!action_.isBusy())
        stepper_->setValue(int(std::clamp<std::int64_t>(current_, 0, maximumReplicas)));
    refresh();
}

void ScaleControl::refresh()
{
    const bool busy = action_.isBusy();
    const std::int64_t shown = target();
    const QString title = QString::fromStdString(WriteTexts::scaleButtonTitle(shown));
    button_->setText(title);
    button_->setAccessibleName(title);
    button_->setToolTip(QString::fromStdString(MutationService::scaleCommand(kind_, namespace_, name_, shown)));
    // A count beyond the stepper's range shows clamped; that is no target the user chose.
    button_->setEnabled(!busy && shown != std::clamp<std::int64_t>(current_, 0, maximumReplicas));
    stepper_->setEnabled(!busy);
    busy_->setVisible(busy);
}

void ScaleControl::applyScale()
{
    const std::int64_t replicas = target();
    action_.start("Scale failed: ",
                  [kind = kind_, ns = namespace_, name = name_, replicas](client::DynamicClient client) {
                      return MutationService::scale(std::move(client), kind, ns, name, replicas);
                  });
}

} // namespace dorvane::writes::ui
