// The layer a cluster window lays over its whole content while its palette shows: black at 15 %,
// which closes the palette when clicked, and the card centred, its top 12 % of the window's height
// below the window's top.
#pragma once

#include <QWidget>

namespace dorvane::palette::ui {

class CommandPaletteView;

class PaletteOverlay : public QWidget {
    Q_OBJECT
public:
    /// Takes the card and follows `parent`'s size.
    PaletteOverlay(CommandPaletteView* card, QWidget* parent);
    CommandPaletteView* card() const { return card_; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    CommandPaletteView* card_;
};

} // namespace dorvane::palette::ui
