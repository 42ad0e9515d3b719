#include "Dorvane/details/ui/DetailHeaderLayout.h"

#include <QWidget>

#include <algorithm>

namespace dorvane::details::ui {

namespace {

int heightAt(const QLayoutItem* item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

} // namespace

DetailHeaderLayout::DetailHeaderLayout(QWidget* parent) : QLayout(parent) {}

DetailHeaderLayout::~DetailHeaderLayout()
{
    delete identity_;
    delete controls_;
}

void DetailHeaderLayout::addItem(QLayoutItem* item)
{
    if (!identity_)
        identity_ = item;
    else if (!controls_)
        controls_ = item;
    else
        delete item; // two places only
    invalidate();
}

void DetailHeaderLayout::setControls(QWidget* controls)
{
    delete controls_;
    controls_ = nullptr;
    if (controls) {
        addChildWidget(controls);
        controls_ = new QWidgetItem(controls);
    }
    invalidate();
}

QLayoutItem* DetailHeaderLayout::itemAt(int index) const
{
    if (index == 0)
        return identity_ ? identity_ : controls_;
    if (index == 1 && identity_)
        return controls_;
    return nullptr;
}

QLayoutItem* DetailHeaderLayout::takeAt(int index)
{
    QLayoutItem* item = itemAt(index);
    if (item == identity_)
        identity_ = nullptr;
    else if (item == controls_)
        controls_ = nullptr;
    if (item)
        invalidate();
    return item;
}

int DetailHeaderLayout::count() const { return (identity_ ? 1 : 0) + (controls_ ? 1 : 0); }

bool DetailHeaderLayout::hasControls() const { return controls_ && !controls_->isEmpty(); }

bool DetailHeaderLayout::controlsBeside(int width) const
{
    if (!hasControls())
        return true;
    const QMargins margins = contentsMargins();
    const int available = width - margins.left() - margins.right();
    const int name = identity_ ? std::min(identity_->sizeHint().width(), minimumNameWidth) : 0;
    return available >= name + spacing() + controls_->sizeHint().width();
}

int DetailHeaderLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    int height = 0;
    if (!hasControls()) {
        if (identity_) {
            height = heightAt(identity_, area.width());
            if (apply)
                identity_->setGeometry(QRect(area.topLeft(), QSize(area.width(), height)));
        }
    } else if (controlsBeside(rect.width())) {
        const int controlsWidth = controls_->sizeHint().width();
        const int identityWidth = area.width() - controlsWidth - gap;
        const int controlsHeight = heightAt(controls_, controlsWidth);
        const int identityHeight = identity_ ? heightAt(identity_, identityWidth) : 0;
        height = std::max(controlsHeight, identityHeight);
        if (apply) {
            if (identity_)
                identity_->setGeometry(QRect(area.topLeft(), QSize(identityWidth, identityHeight)));
            controls_->setGeometry(
                QRect(QPoint(area.right() + 1 - controlsWidth, area.top()), QSize(controlsWidth, controlsHeight)));
        }
    } else {
        const int identityHeight = identity_ ? heightAt(identity_, area.width()) : 0;
        // Never narrower than the controls can be: a line that cannot hold them runs past the edge
        // rather than shorten a title.
        const int controlsWidth =
            std::max(std::min(area.width(), controls_->sizeHint().width()), controls_->minimumSize().width());
        const int controlsHeight = heightAt(controls_, controlsWidth);
        const int top = identity_ ? identityHeight + gap : 0;
        height = top + controlsHeight;
        if (apply) {
            if (identity_)
                identity_->setGeometry(QRect(area.topLeft(), QSize(area.width(), identityHeight)));
            controls_->setGeometry(QRect(QPoint(area.left(), area.top() + top), QSize(controlsWidth, controlsHeight)));
        }
    }
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}

int DetailHeaderLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize DetailHeaderLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    int width = identity_ ? identity_->sizeHint().width() : 0;
    if (hasControls())
        width += spacing() + controls_->sizeHint().width();
    width += margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize DetailHeaderLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    int width = identity_ ? identity_->minimumSize().width() : 0;
    if (hasControls())
        width = std::max(width, controls_->minimumSize().width());
    width += margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void DetailHeaderLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

} // namespace dorvane::details::ui
