#include "Dorvane/tables/ui/FoldingSwitchRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace dorvane::tables::ui {

FoldingSwitchRow::FoldingSwitchRow(QWidget* parent)
    : QWidget(parent), overflow_(new QToolButton(this)), menu_(new QMenu(overflow_))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing_);
    overflow_->setText(QStringLiteral("\u00BB"));
    overflow_->setAccessibleName(QStringLiteral("More toolbar items"));
    overflow_->setToolTip(overflow_->accessibleName());
    overflow_->setAutoRaise(true);
    overflow_->hide();
    layout->addWidget(overflow_);
    // Popped up by hand: a menu set on the button would draw an arrow beside the chevron.
    connect(overflow_, &QToolButton::clicked, this, [this] {
        fillMenu();
        menu_->popup(overflow_->mapToGlobal(QPoint(0, overflow_->height())));
    });
}

void FoldingSwitchRow::addSwitch(QToolButton* button)
{
    const bool hidden = button->testAttribute(Qt::WA_WState_ExplicitShowHide) && button->isHidden();
    auto* holder = new QWidget(this);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    // A switch its table has not hidden counts as shown from here on, whether or not its holder is
    // folded: a child of a widget never shown would read as hidden.
    button->setVisible(!hidden);
    auto* row = static_cast<QHBoxLayout*>(this->layout());
    row->insertWidget(row->indexOf(overflow_), holder);
    switches_.push_back({holder, button});
    button->installEventFilter(this);
    holder->installEventFilter(this);
    updateGeometry();
    fold();
}

QSize FoldingSwitchRow::sizeHint() const
{
    int width = 0;
    int height = overflow_->sizeHint().height();
    for (const auto& entry : switches_) {
        if (entry.button->isHidden())
            continue;
        const QSize hint = entry.button->sizeHint();
        width += (width > 0 ? spacing_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    return {width, height};
}

QSize FoldingSwitchRow::minimumSizeHint() const
{
    // Everything folded: the menu button alone, when there is a switch to fold.
    const QSize menu = overflow_->sizeHint();
    const QSize all = sizeHint();
    return {std::min(all.width(), menu.width()), all.height()};
}

std::vector<QToolButton*> FoldingSwitchRow::foldedSwitches() const
{
    std::vector<QToolButton*> folded;
    for (const auto& entry : switches_)
        if (!entry.button->isHidden() && entry.holder->isHidden())
            folded.push_back(entry.button);
    return folded;
}

bool FoldingSwitchRow::eventFilter(QObject* watched, QEvent* event)
{
    // A switch shown, hidden or resized by its text: its holder's layout asks again.
    const auto type = event->type();
    if (type == QEvent::ShowToParent || type == QEvent::HideToParent || type == QEvent::LayoutRequest) {
        updateGeometry();
        fold();
    }
    return QWidget::eventFilter(watched, event);
}

void FoldingSwitchRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fold();
}

void FoldingSwitchRow::fold()
{
    const int available = width();
    const bool allFit = sizeHint().width() <= available;
    // Without room for all, the menu button takes its place at the end and the switches that fit
    // before it stay, in order.
    int room = allFit ? available : available - overflow_->sizeHint().width() - spacing_;
    bool folding = false;
    for (const auto& entry : switches_) {
        if (entry.button->isHidden()) {
            entry.holder->hide();
            continue;
        }
        const int needed = entry.button->sizeHint().width();
        folding = folding || needed > room;
        entry.holder->setVisible(!folding);
        if (!folding)
            room -= needed + spacing_;
    }
    overflow_->setVisible(folding);
}

void FoldingSwitchRow::fillMenu()
{
    menu_->clear();
    for (QToolButton* button : foldedSwitches()) {
        QAction* action = menu_->addAction(button->icon(), button->text());
        action->setCheckable(button->isCheckable());
        action->setChecked(button->isChecked());
        action->setEnabled(button->isEnabled());
        action->setToolTip(button->toolTip());
        connect(action, &QAction::triggered, button, [button] { button->click(); });
    }
}

} // namespace dorvane::tables::ui
