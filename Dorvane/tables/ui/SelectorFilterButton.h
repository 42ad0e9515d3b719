// The toolbar button of a window's server-side label and field selectors: its symbol fills while any
// is active and its tooltip names them; it opens an editor that sets or clears both together.
#pragma once

#include <boost/signals2/connection.hpp>

#include <QPointer>
#include "Dorvane/components/ui/SymbolButton.h"

#include <memory>

class QLineEdit;
class QPushButton;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::components::ui {
class Popover;
}

namespace dorvane::tables::ui {

class SelectorFilterButton : public components::ui::SymbolButton {
    Q_OBJECT
public:
    explicit SelectorFilterButton(std::shared_ptr<ClusterSession> session, QWidget* parent = nullptr);
    ~SelectorFilterButton() override;

    /// The editor's flag, which the embedding view may also set: opening loads both fields from the
    /// session, so edits that were never applied are gone.
    bool isEditorShown() const { return editorShown_; }
    void setEditorShown(bool shown);

    /// The open editor's parts; null while it is closed.
    QLineEdit* labelField() const;
    QLineEdit* fieldField() const;
    QPushButton* applyButton() const;
    QPushButton* clearButton() const;
    components::ui::Popover* editor() const { return popover_; }

Q_SIGNALS:
    void editorShownChanged(bool shown);

private:
    void refresh();
    QWidget* buildEditor();
    void updateClear();
    void apply();
    void clearSelectors();

    std::shared_ptr<ClusterSession> session_;
    bool editorShown_ = false;
    components::ui::Popover* popover_;
    QPointer<QLineEdit> labelField_;
    QPointer<QLineEdit> fieldField_;
    QPointer<QPushButton> apply_;
    QPointer<QPushButton> clear_;
    boost::signals2::scoped_connection labelChanged_;
    boost::signals2::scoped_connection fieldChanged_;
};

} // namespace dorvane::tables::ui
