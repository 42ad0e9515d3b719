// A symbol followed by one line of text, painted as one element: the symbol always stays whole, the
// text is shortened with an ellipsis when the width runs out. Status chips, context tags and the
// connection badge are made of it. Colours are names, read from the palette at paint time.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <QFont>
#include <QMargins>
#include <QWidget>

#include <string>
#include <string_view>

namespace dorvane::components::ui {

class SymbolTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit SymbolTextLabel(QWidget* parent = nullptr);

    void setSymbol(std::string_view symbol, SystemColor color);
    void setText(const QString& text);
    void setTextColor(SystemColor color);
    void setTextFont(const QFont& font);
    void setPadding(const QMargins& padding);
    void setSpacing(int spacing);
    // When set, the label takes all the width it is offered and leaves the rest empty.
    void setExpanding(bool expanding);

    const std::string& symbol() const { return symbol_; }
    SystemColor symbolColor() const { return symbolColor_; }
    const QString& text() const { return text_; }
    SystemColor textColor() const { return textColor_; }
    // The text as drawn at the current width: the whole text, or its elided form.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolSize() const;
    int textWidthAvailable() const;

    std::string symbol_;
    SystemColor symbolColor_ = SystemColor::secondary;
    QString text_;
    SystemColor textColor_ = SystemColor::primary;
    QMargins padding_;
    int spacing_ = 4;
};

} // namespace dorvane::components::ui
