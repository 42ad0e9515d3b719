// "Delete" in the detail toolbar: opens the delete form in a popover; an Alt-click under the relaxed
// level deletes at once (background propagation, the UID as precondition) and tells only of warnings
// or a failure. Disabled without a UID, or when the access review says the user may not delete here.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/WriteAction.h"

#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::components::ui {
class Popover;
}

namespace dorvane::writes::ui {

class ActionButton;

class DeleteObjectButton : public QWidget {
    Q_OBJECT
public:
    DeleteObjectButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                       std::optional<std::string> namespaceName, std::string name, std::optional<std::string> uid,
                       QWidget* parent = nullptr);
    ~DeleteObjectButton() override;

    ActionButton* button() const { return button_; }
    components::ui::Popover* popover() const { return popover_; }
    /// The quick delete's alert while it is up.
    QMessageBox* alert() const;

private:
    void refresh();
    void handleClick();
    void quickDelete();
    void showAlert(const std::string& text);

    std::shared_ptr<ClusterSession> session_;
    client::ResourceKind kind_;
    std::optional<std::string> namespace_;
    std::string name_;
    std::optional<std::string> uid_;
    WriteAction action_;
    bool awaitingOutcome_ = false;
    ActionButton* button_;
    components::ui::Popover* popover_;
    QPointer<QMessageBox> alert_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::writes::ui
