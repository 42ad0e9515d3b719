// The Values tab of the release detail: the displayed revision's supplied values or its chart's
// defaults as YAML, with a source picker and a copy button. It starts no load: it follows the
// model's payload state of the revision.
#pragma once

#include "Dorvane/helm/HelmRevision.h"

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace dorvane::components::ui {
class CopyButton;
class EmptyState;
}

namespace dorvane::helm {
class HelmModel;
}

namespace dorvane::helm::ui {

class ValuesViewer : public QWidget {
    Q_OBJECT
public:
    ValuesViewer(std::shared_ptr<HelmModel> model, QWidget* parent = nullptr);

    /// Shows `revision` as the model now holds it; called again whenever the model changes.
    void show(const HelmRevision& revision);

    components::ui::CopyButton* copyButton() const { return copy_; }
    QLabel* valuesText() const { return text_; }

private:
    std::shared_ptr<HelmModel> model_;
    QToolButton* supplied_ = nullptr;
    QToolButton* defaults_ = nullptr;
    components::ui::CopyButton* copy_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* progress_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QWidget* textPage_ = nullptr;
    QLabel* text_ = nullptr;
    QWidget* nothing_ = nullptr;
};

} // namespace dorvane::helm::ui
