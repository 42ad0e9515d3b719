// One labelled value in the callout style: the key in secondary in a 140-wide column, right-aligned,
// and the value on one line beside it, on one baseline, when that fits the width; else the key above
// the value, which then wraps. The value is selectable.
#pragma once

#include <QWidget>

namespace dorvane::components::ui {

class TokenLabel;

class KeyValueRow : public QWidget {
    Q_OBJECT
public:
    KeyValueRow(const QString& key, const QString& value, bool mono, QWidget* parent = nullptr);

    QString key() const;
    QString value() const;
    bool isSideBySide() const { return sideBySide_; }
    // At most this many lines of value text (0: no limit); a longer value is cut with an ellipsis.
    void setMaximumValueLines(int lines);

    TokenLabel* keyLabel() const { return key_; }
    TokenLabel* valueLabel() const { return value_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Arrangement {
        bool sideBySide = false;
        QRect key;
        QRect value;
        int height = 0;
    };
    Arrangement arrange(int width) const;
    int valueLineWidth() const;
    int limitedHeight(int height) const;
    void applyArrangement();

    TokenLabel* key_;
    TokenLabel* value_;
    TokenLabel* measure_;
    QString fullValue_;
    int maximumValueLines_ = 0;
    bool sideBySide_ = false;
};

} // namespace dorvane::components::ui
