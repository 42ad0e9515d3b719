// The Manifest tab of the release detail: the displayed revision's rendered objects, one block per
// document under its title, with their count and a copy of the whole manifest as recorded.
#pragma once

#include "Dorvane/helm/HelmRevision.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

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

class ManifestViewer : public QWidget {
    Q_OBJECT
public:
    ManifestViewer(std::shared_ptr<HelmModel> model, QWidget* parent = nullptr);

    /// Shows `revision` as the model now holds it; called again whenever the model changes.
    void show(const HelmRevision& revision);

    components::ui::CopyButton* copyButton() const { return copy_; }
    components::ui::TokenLabel* countLabel() const { return count_; }

private:
    void fillDocuments(const HelmRevision& revision);

    std::shared_ptr<HelmModel> model_;
    QStackedWidget* content_ = nullptr;
    QWidget* progress_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QWidget* documentsPage_ = nullptr;
    components::ui::TokenLabel* count_ = nullptr;
    components::ui::CopyButton* copy_ = nullptr;
    QWidget* blocks_ = nullptr;
    QVBoxLayout* blocksLayout_ = nullptr;
    QWidget* nothing_ = nullptr;
    std::optional<std::string> filledFor_; // the uid whose documents the blocks show
};

} // namespace dorvane::helm::ui
