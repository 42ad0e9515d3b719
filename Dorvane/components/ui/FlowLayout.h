// A layout that places its items left to right at their preferred widths (never wider than the
// line) and wraps them onto further lines, `spacing` apart both ways; lines are left-aligned and
// items top-aligned on their line.
#pragma once

#include <QLayout>
#include <QList>

namespace dorvane::components {
struct FlowArrangement;
}

namespace dorvane::components::ui {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    void setSpacing(int spacing) override;
    int spacing() const override { return spacing_; }

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    FlowArrangement arrange(double width) const;

    QList<QLayoutItem*> items_;
    int spacing_;
};

} // namespace dorvane::components::ui
