#include "Dorvane/yaml/ui/MetadataEditorButton.h"

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/yaml/MetadataEditorModel.h"
#include "Dorvane/yaml/ui/MetadataEditorForm.h"

namespace dorvane::editing::ui {

MetadataEditorButton::MetadataEditorButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                           std::optional<std::string> namespaceName, std::string name, Map labels,
                                           Map annotations, QWidget* parent)
    : PopoverFormButton(session->access().changed, "tag", QStringLiteral("Edit labels"), parent),
      session_(std::move(session)), kind_(std::move(kind)), namespaceName_(std::move(namespaceName)), name_(std::move(name)), labels_(std::move(labels)),
      annotations_(std::move(annotations))
{
    followAccess();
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

MetadataEditorForm* MetadataEditorButton::form() const { return qobject_cast<MetadataEditorForm*>(shownForm()); }

// A new form on every opening, with the object's maps as they are now.
QWidget* MetadataEditorButton::createForm()
{
    auto* form = new MetadataEditorForm(
        std::make_unique<MetadataEditorModel>(session_, kind_, namespaceName_, name_, labels_, annotations_));
    connect(form, &MetadataEditorForm::closeRequested, this, [this] { setFormShown(false); });
    return form;
}

} // namespace dorvane::editing::ui
