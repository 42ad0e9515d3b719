// The inspector header's arrangement: the object's identity on the leading side and its write
// controls on the trailing side while both fit, the controls on a line of their own under the
// identity once the column is too narrow for them beside a readable name. Controls are never
// squeezed below their preferred width, so their titles are never shortened.
#pragma once

#include <QLayout>

namespace dorvane::details::ui {

class DetailHeaderLayout : public QLayout {
    Q_OBJECT
public:
    /// The name keeps at least this much room beside the controls before they move down.
    static constexpr int minimumNameWidth = 160;

    explicit DetailHeaderLayout(QWidget* parent = nullptr);
    ~DetailHeaderLayout() override;

    /// The first widget added is the identity, the second the controls.
    void addItem(QLayoutItem* item) override;
    /// Replaces the controls; none removes them. The layout does not own the widget.
    void setControls(QWidget* controls);

    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    /// Whether the controls sit beside the identity at `width` (the layout's whole width).
    bool controlsBeside(int width) const;

private:
    // Lays the items out in `rect` (margins included) and answers the height used; places them only
    // when `apply` is set.
    int arrange(const QRect& rect, bool apply) const;
    bool hasControls() const;

    QLayoutItem* identity_ = nullptr;
    QLayoutItem* controls_ = nullptr;
};

} // namespace dorvane::details::ui
