// The switches at a table toolbar's end, each shown whole at its size hint: those the row has no
// width for fold, from the last, into a "»" menu that offers and turns them as their buttons do, as
// a toolbar's overflow does. A fold hides a switch's holder, never the switch, so a switch's own
// shown state still says whether the table offers it.
#pragma once

#include <QWidget>

#include <vector>

class QMenu;
class QToolButton;

namespace dorvane::tables::ui {

class FoldingSwitchRow : public QWidget {
    Q_OBJECT

public:
    explicit FoldingSwitchRow(QWidget* parent = nullptr);

    /// Puts `button` after the switches added before it; the row keeps it for its life.
    void addSwitch(QToolButton* button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QToolButton* overflowButton() const { return overflow_; }
    QMenu* overflowMenu() const { return menu_; }
    /// The switches folded into the menu at the row's present width, in order.
    std::vector<QToolButton*> foldedSwitches() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Switch {
        QWidget* holder;
        QToolButton* button;
    };

    void fold();
    void fillMenu();

    std::vector<Switch> switches_;
    QToolButton* overflow_;
    QMenu* menu_;
    int spacing_ = 6;
};

} // namespace dorvane::tables::ui
