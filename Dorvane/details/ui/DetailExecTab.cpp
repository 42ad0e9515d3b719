#include "Dorvane/details/ui/DetailExecTab.h"

#include "Dorvane/details/ui/DetailWidgets.h"
#include "Dorvane/exec/SelectedDetailExecOwner.h"
#include "Dorvane/exec/ui/ExecSurfaceHost.h"
#include "Dorvane/exec/ui/ExecTerminalView.h"

#include <QVBoxLayout>

namespace dorvane::details::ui {

DetailExecTab::DetailExecTab(GenericDetailModel& model, exec::SelectedDetailExecOwner& owner, QWidget* parent)
    : QWidget(parent), model_(model), owner_(owner), layout_(new QVBoxLayout(this))
{
    setAccessibleName(QStringLiteral("Exec tab"));
    layout_->setContentsMargins(0, 0, 0, 0);
    connections_.emplace_back(model_.changed.connect([this] { refresh(); }));
    // The window selects the pod on the owner's model after the view is made.
    connections_.emplace_back(owner_.model().changed.connect([this] { refresh(); }));
    refresh();
}

DetailExecTab::~DetailExecTab()
{
    // The shell's view hides the terminal as it goes: nothing may call back into this tab then.
    connections_.clear();
    delete content_;
}

exec::ui::ExecTerminalView* DetailExecTab::terminalView() const { return terminal_.data(); }

void DetailExecTab::refresh()
{
    const auto identity = model_.identity();
    const auto* pod = model_.pod();
    QString key;
    QString message;
    if (!pod) {
        if (const auto failure = model_.loadFailure()) {
            message = QString::fromStdString(*failure);
            key = QStringLiteral("failure:") + message;
        } else if (model_.loaded()) {
            message = QString::fromUtf8(undecodableText);
            key = QStringLiteral("undecodable");
        } else {
            key = QStringLiteral("loading");
        }
    } else {
        key = owner_.model().isSelected(identity) ? QStringLiteral("terminal") : QStringLiteral("loading");
    }
    if (key == shownKey_) {
        if (terminal_ && pod)
            terminal_->setPod(*pod);
        return;
    }
    shownKey_ = key;
    if (content_) {
        // Later: this may run inside a call of the old content's own.
        content_->hide();
        content_->deleteLater();
    }
    terminal_ = nullptr;
    if (key == QStringLiteral("terminal")) {
        terminal_ = new exec::ui::ExecTerminalView(model_.session(), *pod, model_.row().namespaceName,
                                                   owner_.sharedModel(), identity, &owner_, this);
        content_ = terminal_.data();
    } else {
        auto* column = new QWidget(this);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 16, 16, 16);
        if (key == QStringLiteral("loading"))
            layout->addWidget(progressRow(QStringLiteral("Loading pod\u2026"), column));
        else
            layout->addWidget(failureBanner(message, QStringLiteral("Retry"), QStringLiteral("Retry loading the object"),
                                            [this] { model_.retryLoad(); }, column));
        layout->addStretch(1);
        content_ = column;
    }
    layout_->addWidget(content_, 1);
}

} // namespace dorvane::details::ui
