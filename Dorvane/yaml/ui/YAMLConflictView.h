// The sheet shown after a YAML save met a write conflict: what changed between the live object and
// the draft, line by line, and the three ways on. It only reports the user's choice.
#pragma once

#include "Dorvane/yaml/DetailDiffLine.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dorvane::editing::ui {

class YAMLConflictView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> reapply;
        std::function<void()> discard;
        std::function<void()> keepEditing;
    };

    YAMLConflictView(std::string liveYAML, std::string draftYAML, Actions actions, QWidget* parent = nullptr);

    /// Below this width the two sides give way to one unified list.
    static constexpr int sideBySideMinimumWidth = 900;
    /// Rows are built this many at a time, as the list scrolls towards its end.
    static constexpr std::size_t rowBatch = 200;

    void setReapplying(bool reapplying);
    bool isCompact() const { return compact_; }
    const std::vector<DetailDiffLine>& lines() const { return lines_; }
    QString countsText() const;
    QPushButton* reapplyButton() const { return reapply_; }
    QPushButton* discardButton() const { return discard_; }
    QPushButton* keepEditingButton() const { return keepEditing_; }
    /// The difference lines built into rows so far.
    std::size_t builtLineCount() const { return builtLines_; }
    /// True while the buttons stand in a column, the sheet being too narrow for their row.
    bool isFooterStacked() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void computeRows();
    void rebuildRows();
    void buildMoreRows();
    void arrangeFooter();

    std::string liveYAML_;
    std::string draftYAML_;
    Actions actions_;
    std::vector<DetailDiffLine> lines_;
    bool compact_ = false;
    bool reapplying_ = false;
    QLabel* counts_;
    QScrollArea* scroll_;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::size_t builtLines_ = 0;
    QBoxLayout* footer_;
    QProgressBar* progress_;
    QPushButton* discard_;
    QPushButton* keepEditing_;
    QPushButton* reapply_;
};

} // namespace dorvane::editing::ui
