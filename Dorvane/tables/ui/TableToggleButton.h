// A switch of a table's toolbar ("Wide columns", "Metrics columns"): a checkable tool button with its
// symbol drawn in the palette's button text colour, so that it reads in light and dark alike.
#pragma once

#include <QToolButton>

#include <functional>
#include <string>
#include <string_view>

namespace dorvane::tables::ui {

class TableToggleButton : public QToolButton {
    Q_OBJECT

public:
    TableToggleButton(const QString& title, std::string_view symbol, const QString& help, QWidget* parent = nullptr);

    // Called whenever the switch may show another state (on, enabled, shown); also while its
    // signals are blocked, as the tables block them to show what they hold.
    void setShownStateObserver(std::function<void()> observer) { observer_ = std::move(observer); }

protected:
    void changeEvent(QEvent* event) override;
    void checkStateSet() override;
    bool event(QEvent* event) override;

private:
    void updateIcon();

    void shownStateMayHaveChanged();

    std::string symbol_;
    std::function<void()> observer_;
};

} // namespace dorvane::tables::ui
