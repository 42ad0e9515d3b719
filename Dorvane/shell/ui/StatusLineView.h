// The foot of a cluster window's sidebar: a badge with what the window watches live, or a note
// that the open mode reports its own state, and a thin bar in the context's colour.
#pragma once

#include "Dorvane/shell/StatusLine.h"

#include <QWidget>

#include <optional>
#include <string>

namespace dorvane::components::ui {
class ConnectionStateBadge;
class TokenLabel;
} // namespace dorvane::components::ui

namespace dorvane::shell::ui {

class StatusLineView : public QWidget {
    Q_OBJECT
public:
    explicit StatusLineView(QWidget* parent = nullptr);

    void show(const StatusLine& line, const std::optional<std::string>& contextName);
    const StatusLine& line() const { return line_; }
    /// The words the user reads, whichever of badge or note shows them.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusLine line_;
    std::optional<std::string> contextName_;
    components::ui::ConnectionStateBadge* badge_ = nullptr;
    components::ui::TokenLabel* note_ = nullptr;
};

} // namespace dorvane::shell::ui
