// The progress of a started drain: the counts, the result once it ends, and a line per pod. It is
// built once and updated in place on every step, so focus and the list's scroll stay where they are.
#pragma once

#include "Dorvane/writes/DrainRun.h"

#include <QWidget>

#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace dorvane::components::ui {
class StatusBanner;
class SymbolTextLabel;
class SymbolView;
class TokenLabel;
} // namespace dorvane::components::ui

namespace dorvane::writes::ui {

class BusyIndicator;
class DrainCountItem;

class DrainProgressView : public QWidget {
    Q_OBJECT
public:
    explicit DrainProgressView(const DrainRun& run, QWidget* parent = nullptr);

    /// Shows the run as it is now.
    void showRun();

    QScrollArea* podList() const { return scroll_; }

private:
    struct PodLine {
        std::string uid;
        QWidget* line = nullptr;
        components::ui::SymbolView* symbol = nullptr;
        BusyIndicator* busy = nullptr;
        components::ui::TokenLabel* detail = nullptr;
        QString name;
    };

    void rebuildLines(const std::vector<NodeDrain::PodFacts>& pods);
    static void showState(PodLine& line, const DrainRun::PodState& state);

    const DrainRun& run_;
    components::ui::TokenLabel* planError_;
    components::ui::StatusBanner* planErrorBanner_;
    DrainCountItem* gone_;
    DrainCountItem* total_;
    DrainCountItem* waiting_;
    DrainCountItem* failed_;
    components::ui::SymbolTextLabel* result_;
    QVBoxLayout* rows_;
    QScrollArea* scroll_;
    std::vector<PodLine> lines_;
};

} // namespace dorvane::writes::ui
