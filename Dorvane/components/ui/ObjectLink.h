// A link-styled button naming another object; pressing it calls the embedding view's action once.
// The title stays on one line, shortened at the end when the width runs out.
#pragma once

#include <QAbstractButton>

#include <functional>

namespace dorvane::components::ui {

class ObjectLink : public QAbstractButton {
    Q_OBJECT
public:
    ObjectLink(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    /// The title as drawn at the current width.
    QString displayedText() const;
    /// Where a title too long for the width loses its characters: at the end unless set otherwise.
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> action_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

} // namespace dorvane::components::ui
