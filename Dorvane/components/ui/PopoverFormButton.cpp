#include "Dorvane/components/ui/PopoverFormButton.h"

#include "Dorvane/components/ui/Popover.h"

namespace dorvane::components::ui {

PopoverFormButton::PopoverFormButton(async::Signal<void()>& accessChanged, std::string_view symbol,
                                     const QString& title, QWidget* parent)
    : SymbolButton(symbol, SystemColor::primary, 16, parent), accessChanged_(accessChanged), popover_(new Popover(this))
{
    setText(title);
    setAccessibleName(title);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] { setFormShown(!formShown_); });
    connect(popover_, &Popover::dismissed, this, [this] { setFormShown(false); });
}

PopoverFormButton::~PopoverFormButton() = default;

void PopoverFormButton::followAccess()
{
    accessConnection_ = accessChanged_.connect([this] { refresh(); });
    refresh();
}

QWidget* PopoverFormButton::shownForm() const { return formShown_ ? popover_->content() : nullptr; }

void PopoverFormButton::setFormShown(bool shown)
{
    if (formShown_ == shown)
        return;
    formShown_ = shown;
    if (shown) {
        popover_->setContent(createForm());
        popover_->open();
    } else {
        if (popover_->isVisible())
            popover_->hide();
        popover_->setContent(nullptr);
    }
    Q_EMIT formShownChanged(shown);
}

} // namespace dorvane::components::ui
