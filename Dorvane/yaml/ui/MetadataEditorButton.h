// The inspector's "Edit labels" button: it opens the labels and annotations editor of one object in
// a popover, and is disabled only when the access review says the role may not patch the kind there.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/ui/PopoverFormButton.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace dorvane {

class ClusterSession;

namespace editing::ui {

class MetadataEditorForm;

class MetadataEditorButton : public components::ui::PopoverFormButton {
    Q_OBJECT
public:
    using Map = std::map<std::string, std::string, std::less<>>;

    MetadataEditorButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                         std::optional<std::string> namespaceName, std::string name, Map labels, Map annotations,
                         QWidget* parent = nullptr);
    ~MetadataEditorButton() override;

    /// The object's current maps; an open form keeps the ones it opened with.
    void setMetadata(Map labels, Map annotations);

    /// The open form; null while closed.
    MetadataEditorForm* form() const;

private:
    void refresh() override;
    QWidget* createForm() override;

    std::shared_ptr<ClusterSession> session_;
    client::ResourceKind kind_;
    std::optional<std::string> namespaceName_;
    std::string name_;
    Map labels_;
    Map annotations_;
};

} // namespace editing::ui
} // namespace dorvane
