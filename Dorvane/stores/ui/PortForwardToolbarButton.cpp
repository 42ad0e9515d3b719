#include "Dorvane/stores/ui/PortForwardToolbarButton.h"

#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/stores/ForwardRowDisplay.h"
#include "Dorvane/stores/ui/PortForwardPanelView.h"

namespace dorvane::ui {

PortForwardToolbarButton::PortForwardToolbarButton(std::shared_ptr<ClusterSession> session, QWidget* parent)
    : SymbolButton("rectangle.connected.to.line.below", components::SystemColor::primary, 16, parent),
      session_(std::move(session)), popover_(new components::ui::Popover(this))
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("Port forwards"));
    connect(this, &QToolButton::clicked, this, [this] { setPanelShown(!panelShown_); });
    connect(popover_, &components::ui::Popover::dismissed, this, [this] { setPanelShown(false); });
    changed_ = session_->portForwards().forwardsChanged.connect([this] { refresh(); });
    refresh();
}

PortForwardToolbarButton::~PortForwardToolbarButton()
{
    // The panel follows the session's centre: it goes while the session is still held here, not
    // with the button's children after the last hold on the session may have been let go.
    delete popover_;
}

void PortForwardToolbarButton::refresh()
{
    const auto title = QString::fromStdString(ForwardRowDisplay::toolbarTitle(session_->portForwards().forwards().size()));
    setText(title);
    setAccessibleName(title);
    if (panelShown_)
        popover_->adjustSize();
}

PortForwardPanelView* PortForwardToolbarButton::panel() const
{
    return panelShown_ ? qobject_cast<PortForwardPanelView*>(popover_->content()) : nullptr;
}

void PortForwardToolbarButton::setPanelShown(bool shown)
{
    if (panelShown_ == shown)
        return;
    panelShown_ = shown;
    if (shown) {
        popover_->setContent(new PortForwardPanelView(session_->portForwards()));
        popover_->open();
        return;
    }
    if (popover_->isVisible())
        popover_->hide();
    popover_->setContent(nullptr);
}

} // namespace dorvane::ui
