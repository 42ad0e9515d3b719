// The Manifest tab of the release detail: the displayed revision's rendered objects, one block per
// document under its title, with their count and a copy of the whole manifest as recorded. Blocks
// are built as they come into view.
#pragma once

#include "Dorvane/helm/HelmRevision.h"

#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace dorvane::components::ui {
class CopyButton;
class EmptyState;
class TokenLabel;
}

namespace dorvane::helm {
class HelmModel;
}

namespace dorvane::helm::ui {

class ManifestDocumentBlock;

class ManifestViewer : public QWidget {
    Q_OBJECT
public:
    ManifestViewer(std::shared_ptr<HelmModel> model, QWidget* parent = nullptr);

    /// Shows `revision` as the model now holds it; called again whenever the model changes.
    void show(const HelmRevision& revision);

    components::ui::CopyButton* copyButton() const { return copy_; }
    components::ui::TokenLabel* countLabel() const { return count_; }
    QScrollArea* documentsArea() const { return scroll_; }
    /// How many of the shown documents have their block built.
    std::size_t builtBlockCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillDocuments(const HelmRevision& revision);
    /// Builds, after the current event, the blocks within a viewport of the visible ones.
    void queueBuildInView();
    void buildInView();

    std::shared_ptr<HelmModel> model_;
    QStackedWidget* content_ = nullptr;
    QWidget* progress_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QWidget* documentsPage_ = nullptr;
    components::ui::TokenLabel* count_ = nullptr;
    components::ui::CopyButton* copy_ = nullptr;
    QWidget* blocks_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* blocksLayout_ = nullptr;
    std::vector<ManifestDocumentBlock*> documentBlocks_; // in document order
    bool buildQueued_ = false;
    QWidget* nothing_ = nullptr;
    std::optional<std::string> filledFor_; // the uid whose documents the blocks show
};

} // namespace dorvane::helm::ui
