// The YAML tab of the inspector: the selected object as YAML, Copy, and Edit with Save (a PUT of the
// whole object); a write conflict opens the conflict sheet with its re-apply. The inspector builds
// one per selected object and drops it with the selection.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/RowItem.h"

#include <boost/signals2/connection.hpp>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace dorvane {

class ClusterSession;

namespace components::ui {
class SymbolButton;
class StatusBanner;
}

namespace editing {
class YAMLTabModel;
}

namespace editing::ui {

class YAMLConflictView;

class YAMLTabView : public QWidget {
    Q_OBJECT
public:
    YAMLTabView(std::shared_ptr<ClusterSession> session, client::ResourceKind kind, watch::RowItem row,
                std::optional<client::JSONValue> object, std::optional<std::string> rawJSON,
                std::optional<std::string> fetchError, QWidget* parent = nullptr);
    ~YAMLTabView() override;

    YAMLTabModel& model() const { return *model_; }
    /// A new load of the same object.
    void setLoaded(std::optional<client::JSONValue> object, std::optional<std::string> rawJSON,
                   std::optional<std::string> fetchError);

    /// Whether leaving would lose an edit the user made.
    bool hasUnsavedDraft() const;
    /// Asks the user whether to discard an unsaved draft; true when they agree.
    static bool confirmDiscardingDraft(QWidget* parent);
    /// Before a change that drops the YAML tabs within `scope` (a window closing, another object
    /// selected, the tab left): true when none holds an unsaved draft or the user lets it go.
    static bool confirmLeaving(QWidget* scope);

    // The parts, for tests and assistive technology.
    QCheckBox* managedFieldsBox() const { return managedFields_; }
    QPushButton* revealButton() const { return reveal_; }
    components::ui::SymbolButton* copyButton() const { return copy_; }
    components::ui::SymbolButton* editButton() const { return edit_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QPlainTextEdit* textView() const { return text_; }
    QPlainTextEdit* editor() const { return editor_; }
    QString saveErrorText() const;
    YAMLConflictView* conflictView() const { return conflictView_; }

private:
    void refresh();
    void refreshConflict();
    void copyText();

    std::unique_ptr<YAMLTabModel> model_;
    QCheckBox* managedFields_;
    QPushButton* reveal_;
    components::ui::SymbolButton* copy_;
    components::ui::SymbolButton* edit_;
    QLabel* editingLabel_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QPushButton* save_;
    QStackedWidget* pages_;
    QVBoxLayout* readingColumn_;
    QWidget* warnings_ = nullptr;
    QPlainTextEdit* text_;
    QPlainTextEdit* editor_;
    components::ui::StatusBanner* errorBanner_;
    QLabel* errorText_;
    QPointer<QDialog> sheet_;
    YAMLConflictView* conflictView_ = nullptr;
    std::string shownConflict_;
    std::vector<std::string> shownWarnings_;
    boost::signals2::scoped_connection modelChanged_;
};

} // namespace editing::ui
} // namespace dorvane
