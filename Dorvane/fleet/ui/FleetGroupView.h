// One group of the Fleet window: a disclosure header with the prefix and its count line over a grid
// of cards, or for the pool of single contexts the grid alone.
#pragma once

#include "Dorvane/fleet/FleetGroup.h"

#include <QWidget>

#include <vector>

class QGridLayout;
class QToolButton;

namespace dorvane::components::ui {
class TokenLabel;
}

namespace dorvane::fleet::ui {

class FleetContextCard;

class FleetGroupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 320;
    static constexpr int maximumColumnWidth = 460;
    static constexpr int columnSpacing = 12;

    explicit FleetGroupView(const FleetGroup& group, QWidget* parent = nullptr);

    /// Places the cards in the grid, in order; the view does not own them beyond its children.
    void setCards(std::vector<FleetContextCard*> cards);
    void setSummary(const QString& summary);
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QToolButton* header() const { return header_; }
    const QString& summary() const { return summary_; }

    /// As many columns of 320 to 460 as the width holds, 12 apart.
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCards();

    QToolButton* header_ = nullptr;
    components::ui::TokenLabel* summaryLabel_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    std::vector<FleetContextCard*> cards_;
    QString summary_;
    int columns_ = 0;
    bool expanded_ = true;
};

} // namespace dorvane::fleet::ui
