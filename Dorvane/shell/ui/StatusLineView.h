// The foot of a cluster window's sidebar: a badge with what the window watches live, or a note
// that the open mode reports its own state, and a thin bar in the context's colour.
#pragma once

#include "Dorvane/shell/StatusLine.h"

#include <QWidget>

class QLabel;

namespace dorvane::shell::ui {

class StatusLineView : public QWidget {
    Q_OBJECT
public:
    explicit StatusLineView(QWidget* parent = nullptr);

    void show(const StatusLine& line, const std::optional<std::string>& contextName);
    const StatusLine& line() const { return line_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusLine line_;
    std::optional<std::string> contextName_;
    QLabel* text_ = nullptr;
};

} // namespace dorvane::shell::ui
