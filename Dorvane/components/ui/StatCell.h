// One statistic: a prominent value above a small caption, at least 64 wide, read as
// "<label>: <value>".
#pragma once

#include <QWidget>

namespace dorvane::components::ui {

class TokenLabel;

class StatCell : public QWidget {
    Q_OBJECT
public:
    StatCell(const QString& label, const QString& value, QWidget* parent = nullptr);

    static constexpr int minimumWidth = 64;

    QString label() const;
    QString value() const;

private:
    TokenLabel* value_;
    TokenLabel* label_;
};

} // namespace dorvane::components::ui
