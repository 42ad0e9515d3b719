#include "Dorvane/yaml/ui/MetadataEditorButton.h"

#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/yaml/MetadataEditorModel.h"
#include "Dorvane/yaml/ui/MetadataEditorForm.h"

namespace dorvane::editing::ui {

MetadataEditorButton::MetadataEditorButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                           std::optional<std::string> namespaceName, std::string name, Map labels,
                                           Map annotations, QWidget* parent)
    : SymbolButton("tag", components::SystemColor::primary, 16, parent), session_(std::move(session)),
      kind_(std::move(kind)), namespaceName_(std::move(namespaceName)), name_(std::move(name)),
      labels_(std::move(labels)), annotations_(std::move(annotations)), popover_(new components::ui::Popover(this))
{
    setText(QStringLiteral("Edit labels"));
    setAccessibleName(QStringLiteral("Edit labels"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] { setFormShown(!formShown_); });
    connect(popover_, &components::ui::Popover::dismissed, this, [this] { setFormShown(false); });
    // The review may arrive after the button is shown.
    accessChanged_ = session_->access().changed.connect([this] { refresh(); });
    refresh();
}

MetadataEditorButton::~MetadataEditorButton() = default;

void MetadataEditorButton::refresh()
{
    const auto permission = MetadataEditorModel::permission(session_->access(), kind_, namespaceName_);
    setEnabled(permission != false);
    setToolTip(QString::fromStdString(MetadataEditorModel::buttonHelpText(permission, kind_, namespaceName_)));
}

void MetadataEditorButton::setMetadata(Map labels, Map annotations)
{
    labels_ = std::move(labels);
    annotations_ = std::move(annotations);
}

MetadataEditorForm* MetadataEditorButton::form() const
{
    return formShown_ ? qobject_cast<MetadataEditorForm*>(popover_->content()) : nullptr;
}

void MetadataEditorButton::setFormShown(bool shown)
{
    if (formShown_ == shown)
        return;
    formShown_ = shown;
    if (shown) {
        // A new form on every opening, with the object's maps as they are now.
        auto* form = new MetadataEditorForm(std::make_unique<MetadataEditorModel>(session_, kind_, namespaceName_,
                                                                                  name_, labels_, annotations_));
        connect(form, &MetadataEditorForm::closeRequested, this, [this] { setFormShown(false); });
        popover_->setContent(form);
        popover_->open();
    } else {
        if (popover_->isVisible())
            popover_->hide();
        popover_->setContent(nullptr);
    }
    Q_EMIT formShownChanged(shown);
}

} // namespace dorvane::editing::ui
