// A small floating panel anchored under a toolbar button, as the editors and forms of the toolbar
// open: it closes when the user clicks outside it or presses Escape, and says so. Return presses the
// content's default button, as in a dialog.
#pragma once

#include <QFrame>
#include <QPointer>

class QVBoxLayout;

namespace dorvane::components::ui {

class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* anchor);

    /// Replaces the content (the previous one is deleted): a popover's content is built afresh on
    /// every opening.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    /// Shows the popover below the anchor, its top edge on the anchor's bottom edge, or above it
    /// where the screen has no room below.
    void open();

    /// Where a popover of `size` goes for an anchor at `anchor` (global coordinates), inside the
    /// screen's available `area`: centred below the anchor, above it when only that fits, and
    /// pushed up against the area's bottom when neither does.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& area);

Q_SIGNALS:
    /// The popover was hidden, by the user or by close().
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> anchor_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
};

} // namespace dorvane::components::ui
