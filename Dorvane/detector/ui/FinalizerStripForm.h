// The finalizer removal form, shown in a popover of the detail's "Strip finalizers…" button: the
// object, the risk, the finalizers to tick, the acknowledgement, the typed name at the guarded
// level, the command line, and Remove. It draws a FinalizerStripReview and calls it.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dorvane::components::ui {
class CopyButton;
class TokenLabel;
}

namespace dorvane::writes::ui {
class BusyIndicator;
}

namespace dorvane::detector {
class FinalizerStripReview;
}

namespace dorvane::detector::ui {

class FinalizerStripForm : public QWidget {
    Q_OBJECT
public:
    FinalizerStripForm(std::unique_ptr<FinalizerStripReview> review, QWidget* parent = nullptr);
    ~FinalizerStripForm() override;

    FinalizerStripReview& review() const { return *review_; }
    QCheckBox* acknowledgement() const { return acknowledge_; }
    const std::vector<QCheckBox*>& finalizerBoxes() const { return finalizers_; }
    QLineEdit* typedNameField() const { return typedName_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* commandLabel() const;
    components::ui::CopyButton* copyButton() const { return copy_; }

Q_SIGNALS:
    /// The form asks to be closed.
    void closeRequested();

private:
    void refresh();

    std::unique_ptr<FinalizerStripReview> review_;
    QWidget* formPart_ = nullptr;
    QWidget* donePart_ = nullptr;
    QWidget* doneWarnings_ = nullptr;
    QCheckBox* acknowledge_ = nullptr;
    std::vector<QCheckBox*> finalizers_;
    components::ui::TokenLabel* summary_ = nullptr;
    QWidget* typedPart_ = nullptr;
    QLineEdit* typedName_ = nullptr;
    components::ui::TokenLabel* command_ = nullptr;
    components::ui::CopyButton* copy_ = nullptr;
    QWidget* failedPart_ = nullptr;
    components::ui::TokenLabel* failure_ = nullptr;
    writes::ui::BusyIndicator* busy_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::detector::ui
