// The key hint under a search list: "↑↓ navigate", "⏎ open", "esc close" (and, in the palette
// card, a few example queries at the far end). One element for assistive technology.
#pragma once

#include <QWidget>

namespace dorvane::palette::ui {

class PaletteHintLine : public QWidget {
public:
    PaletteHintLine(bool withExamples, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool withExamples_;
};

} // namespace dorvane::palette::ui
