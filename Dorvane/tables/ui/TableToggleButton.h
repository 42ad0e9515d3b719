// A switch of a table's toolbar ("Wide columns", "Metrics columns"): a checkable tool button with its
// symbol drawn in the palette's button text colour, so that it reads in light and dark alike.
#pragma once

#include <QToolButton>

#include <string>
#include <string_view>

namespace dorvane::tables::ui {

class TableToggleButton : public QToolButton {
    Q_OBJECT

public:
    TableToggleButton(const QString& title, std::string_view symbol, const QString& help, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();

    std::string symbol_;
};

} // namespace dorvane::tables::ui
