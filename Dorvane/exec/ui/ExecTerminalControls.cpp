#include "Dorvane/exec/ui/ExecTerminalControls.h"

#include "Dorvane/components/ui/MiddleElidedComboBox.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/exec/ExecPhaseDisplay.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeySequence>
#include <QPushButton>
#include <QResizeEvent>

namespace dorvane::exec::ui {

namespace {

constexpr int rowSpacing = 8;
constexpr int stackedSpacing = 4;

} // namespace

ExecTerminalControls::ExecTerminalControls(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)),
      picker_(new components::ui::MiddleElidedComboBox(this)), chip_(new components::ui::StatusChip(QString(), components::StatusSeverity::inactive, this)),
      button_(new QPushButton(this))
{
    layout_->setContentsMargins(12, 4, 12, 4);
    layout_->setSpacing(rowSpacing);

    picker_->setAccessibleName(QStringLiteral("Container"));
    picker_->setPlaceholderText(QStringLiteral("Container"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(8);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* choice = new QHBoxLayout;
    choice->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Container"), this);
    label->setBuddy(picker_);
    choice->addWidget(label);
    choice->addWidget(picker_, 1);
    layout_->addLayout(choice, 1);

    auto* status = new QHBoxLayout;
    status->setSpacing(rowSpacing);
    status->addWidget(chip_);
    status->addWidget(button_);
    status->addStretch(0);
    layout_->addLayout(status);

    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (updating_ || index < 0 || !actions_.chooseContainer)
            return;
        actions_.chooseContainer(picker_->itemText(index).toStdString());
    });
    connect(button_, &QPushButton::clicked, this, [this] {
        auto action = disconnectShown_ ? actions_.disconnect : actions_.reconnect;
        if (action)
            action();
    });
    setPhase(ExecTerminalModel::Phase::idle());
}

void ExecTerminalControls::setContainers(const std::vector<std::string>& containers, const std::string& selected)
{
    updating_ = true;
    picker_->clear();
    for (const auto& name : containers)
        picker_->addItem(QString::fromStdString(name));
    picker_->setCurrentIndex(picker_->findText(QString::fromStdString(selected), Qt::MatchExactly));
    picker_->setToolTip(QString::fromStdString(selected));
    updating_ = false;
    arrange(width());
}

void ExecTerminalControls::setPhase(const ExecTerminalModel::Phase& phase)
{
    const auto display = ExecPhaseDisplay::of(phase);
    chip_->setStatus(QString::fromStdString(display.chipText), display.chipSeverity);
    disconnectShown_ = display.action == ExecPhaseDisplay::Action::disconnect;
    button_->setText(QString::fromStdString(display.actionTitle));
    button_->setAccessibleName(QString::fromStdString(display.actionTitle));
    button_->setToolTip(QString::fromStdString(display.actionHelp));
    // The key belongs to the button shown, so each works only while its button is there.
    button_->setShortcut(QKeySequence(disconnectShown_ ? Qt::CTRL | Qt::SHIFT | Qt::Key_D : Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    arrange(width());
}

bool ExecTerminalControls::isStacked() const { return layout_->direction() == QBoxLayout::TopToBottom; }

void ExecTerminalControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void ExecTerminalControls::arrange(int width)
{
    const auto margins = layout_->contentsMargins();
    const int natural = margins.left() + margins.right() + layout_->itemAt(0)->sizeHint().width() + rowSpacing +
                        chip_->sizeHint().width() + rowSpacing + button_->sizeHint().width();
    const bool stack = width > 0 && natural > width;
    const auto direction = stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (layout_->direction() == direction)
        return;
    layout_->setDirection(direction);
    layout_->setSpacing(stack ? stackedSpacing : rowSpacing);
}

} // namespace dorvane::exec::ui
