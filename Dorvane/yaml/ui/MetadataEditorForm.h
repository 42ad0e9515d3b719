// The labels and annotations editor in its popover: a row per label and annotation, rows to add,
// the nudge, the equivalent kubectl command, and Save. It draws a MetadataEditorModel and calls it.
#pragma once

#include "Dorvane/yaml/MetadataEditorModel.h"

#include <boost/signals2/connection.hpp>

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dorvane::editing::ui {

class MetadataEditorForm : public QWidget {
    Q_OBJECT
public:
    explicit MetadataEditorForm(std::unique_ptr<MetadataEditorModel> model, QWidget* parent = nullptr);
    ~MetadataEditorForm() override;

    static constexpr int formWidth = 460;
    static constexpr int maximumScrollHeight = 320;

    MetadataEditorModel& model() const { return *model_; }

    // The parts, for tests and assistive technology.
    struct RowWidgets {
        std::uint64_t id = 0;
        bool existing = false;
        QWidget* row = nullptr;
        QLabel* keyLabel = nullptr;  // existing rows
        QLineEdit* keyField = nullptr; // new rows
        QLineEdit* valueField = nullptr;
        QToolButton* action = nullptr; // Remove / Keep / Discard
    };
    const std::vector<RowWidgets>& rows(MetadataEditorModel::List which) const;
    QToolButton* addButton(MetadataEditorModel::List which) const;
    QLineEdit* pokeKeyField() const { return pokeKey_; }
    QPushButton* nudgeButton() const { return nudge_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString commandText() const;
    /// "Save failed: …", empty when none is shown.
    QString failureText() const;
    bool showsWarnings() const { return warnings_ != nullptr; }

Q_SIGNALS:
    void closeRequested();

private:
    struct Section {
        MetadataEditorModel::List which;
        QVBoxLayout* rows = nullptr;
        QToolButton* add = nullptr;
        std::vector<RowWidgets> shown;
    };

    QWidget* buildSection(Section& section, const QString& title, const QString& addTitle);
    void rebuildRows(Section& section);
    void refresh();

    std::unique_ptr<MetadataEditorModel> model_;
    QScrollArea* scroll_;
    QWidget* sections_;
    Section labels_;
    Section annotations_;
    QLineEdit* pokeKey_;
    QPushButton* nudge_;
    QLabel* command_;
    QToolButton* copyCommand_;
    QLabel* failure_;
    QVBoxLayout* warningsSlot_;
    QWidget* warnings_ = nullptr;
    std::vector<std::string> shownWarnings_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QPushButton* save_;
    boost::signals2::scoped_connection modelChanged_;
    boost::signals2::scoped_connection modelFinished_;
};

} // namespace dorvane::editing::ui
