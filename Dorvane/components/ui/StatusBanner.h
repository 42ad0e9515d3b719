// A tinted banner led by the symbol of a severity, with any content beside it: the inline form for
// forms and rows, the block form for a detail's notices. It always spans the width it is offered.
#pragma once

#include "Dorvane/components/StatusSeverity.h"

#include <QFrame>

class QHBoxLayout;

namespace dorvane::components::ui {

class SymbolView;

class StatusBanner : public QFrame {
    Q_OBJECT
public:
    /// Takes ownership of `content`.
    StatusBanner(StatusSeverity severity, bool isInline, QWidget* content, QWidget* parent = nullptr);

    StatusSeverity severity() const { return severity_; }
    bool isInline() const { return inline_; }
    QWidget* content() const { return content_; }
    /// Changes only spacing, padding and corner radius.
    void setInline(bool isInline);
    void setSeverity(StatusSeverity severity);

    static constexpr int inlineSpacing = 4, blockSpacing = 8;
    static constexpr int inlinePadding = 8, blockPadding = 12;
    static constexpr qreal inlineRadius = 6, blockRadius = 10;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyForm();

    StatusSeverity severity_;
    bool inline_;
    QHBoxLayout* layout_;
    SymbolView* symbol_;
    QWidget* content_;
};

} // namespace dorvane::components::ui
