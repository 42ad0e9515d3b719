// The delete form shown in a popover under the delete button: propagation, grace override, what the
// dependents scan found, the typed name the guarded level asks for, the kubectl command and Delete.
#pragma once

#include "Dorvane/writes/DeleteReview.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace dorvane::components::ui {
class TokenLabel;
}

namespace dorvane::writes::ui {

class BusyIndicator;
class CommandPreview;

class DeleteObjectForm : public QWidget {
    Q_OBJECT
public:
    /// `close` hides the popover. Starts the dependents scan at once where it applies.
    DeleteObjectForm(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                     std::optional<std::string> namespaceName, std::string name, std::optional<std::string> uid,
                     std::function<void()> close, QWidget* parent = nullptr);
    ~DeleteObjectForm() override;

    DeleteReview& review() { return review_; }

private:
    void refresh();
    QWidget* buildDone();

    DeleteReview review_;
    std::function<void()> close_;
    QStackedWidget* pages_;
    QWidget* formPage_;
    QWidget* donePage_ = nullptr;
    QButtonGroup* cascade_;
    components::ui::TokenLabel* cascadeHelp_;
    QCheckBox* overrideGrace_;
    QSpinBox* grace_;
    components::ui::TokenLabel* graceText_;
    QWidget* dependents_;
    components::ui::TokenLabel* dependentsText_;
    components::ui::TokenLabel* dependentsCounts_;
    components::ui::TokenLabel* dependentsCascade_;
    QPushButton* retry_;
    QWidget* typedArea_;
    components::ui::TokenLabel* typedPrompt_;
    QLineEdit* typedName_;
    CommandPreview* command_;
    QVBoxLayout* failureLayout_;
    QWidget* failureBanner_ = nullptr;
    BusyIndicator* busy_;
    QPushButton* delete_;
    boost::signals2::scoped_connection changedConnection_;
    boost::signals2::scoped_connection closeConnection_;
    boost::signals2::scoped_connection levelConnection_;
    boost::signals2::scoped_connection clientConnection_;
};

} // namespace dorvane::writes::ui
