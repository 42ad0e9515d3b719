// The warnings an API server sent back with a write, every one in order, on an orange notice the
// user can dismiss. The embedding view decides when it shows and what dismissing does.
#pragma once

#include <QFrame>

#include <functional>
#include <string>
#include <vector>


class QToolButton;

namespace dorvane::components::ui {

class WriteWarningsBanner : public QFrame {
    Q_OBJECT
public:
    WriteWarningsBanner(std::vector<std::string> warnings, std::function<void()> onDismiss, QWidget* parent = nullptr);

    QToolButton* dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* dismiss_;
};

} // namespace dorvane::components::ui
