#include "Dorvane/events/ui/FirehoseRowDelegate.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/events/FirehoseModel.h"
#include "Dorvane/events/FirehoseRowText.h"
#include "Dorvane/events/ui/FirehoseListItems.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace dorvane::events::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

constexpr int rowPadding = 2;
constexpr int horizontalPadding = 6;
constexpr int spacing = 8;
constexpr int symbolSize = 12;

FirehoseEventPtr eventOf(const QModelIndex& index)
{
    const auto* items = qobject_cast<const FirehoseListItems*>(index.model());
    return items ? items->eventAt(index) : nullptr;
}

const ObjectGroup* groupOf(const QModelIndex& index)
{
    const auto* items = qobject_cast<const FirehoseListItems*>(index.model());
    return items ? items->groupAt(index) : nullptr;
}

bool showsObject(const QModelIndex& index)
{
    const auto* items = qobject_cast<const FirehoseListItems*>(index.model());
    return items && !items->grouped();
}

} // namespace

struct FirehoseRowDelegate::Layout {
    QRect symbol;
    QRect reason;
    QRect object;
    QRect objectNamespace;
    QRect count;
    QRect age;
    QRect message;
    QString objectText;
    QString namespaceText;
    QString countText;
    QString ageText;
};

FirehoseRowDelegate::FirehoseRowDelegate(const FirehoseModel& model, Clock now, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), now_(std::move(now))
{
}

FirehoseRowDelegate::Layout FirehoseRowDelegate::layoutOf(const QStyleOptionViewItem& option,
                                                          const FirehoseEvent& event, bool showObject) const
{
    Layout layout;
    const QRect area = option.rect.adjusted(horizontalPadding, rowPadding, -horizontalPadding, -rowPadding);
    // Measured on the view's device, as the text is drawn there; a pixel spare against rounding.
    const QPaintDevice* device = option.widget;
    const QFontMetrics callout(DesignTokens::calloutMedium(), device);
    const QFontMetrics caption(DesignTokens::caption(), device);
    const QFontMetrics mono(DesignTokens::calloutMono(), device);
    auto width = [](const QFontMetrics& metrics, const QString& text) { return metrics.horizontalAdvance(text) + 2; };
    const int lineHeight = std::max(callout.height(), mono.height());
    const int top = area.top();
    int x = area.left();
    layout.symbol = QRect(x, top + (lineHeight - symbolSize) / 2, symbolSize, symbolSize);
    x += symbolSize + spacing;

    layout.ageText = qs(components::formatAge(event.effectiveTime(), now_()));
    const int ageWidth = width(caption, layout.ageText);
    layout.age = QRect(area.right() - ageWidth + 1, top, ageWidth, lineHeight);
    const int limit = layout.age.left() - spacing;

    const QString reason = qs(FirehoseRowText::reasonText(event));
    const int reasonWidth = std::min(width(callout, reason), std::max(0, limit - x));
    layout.reason = QRect(x, top, reasonWidth, lineHeight);
    x += reasonWidth + spacing;
    if (showObject) {
        layout.objectText = qs(event.objectLabel());
        const int objectWidth = std::min(width(mono, layout.objectText), std::max(0, limit - x));
        layout.object = QRect(x, top, objectWidth, lineHeight);
        x += objectWidth + spacing;
        if (const auto ns = event.eventNamespace()) {
            layout.namespaceText = qs(*ns);
            const int nsWidth = std::min(width(caption, layout.namespaceText), std::max(0, limit - x));
            layout.objectNamespace = QRect(x, top, nsWidth, lineHeight);
            x += nsWidth + spacing;
        }
    }
    layout.countText = qs(FirehoseRowText::countText(event));
    if (!layout.countText.isEmpty()) {
        const int countWidth = std::min(width(caption, layout.countText), std::max(0, limit - x));
        layout.count = QRect(x, top, countWidth, lineHeight);
    }
    if (!FirehoseRowText::messageText(event).empty())
        layout.message = QRect(area.left() + symbolSize + spacing, top + lineHeight + 2,
                               area.width() - symbolSize - spacing, caption.lineSpacing() * 2);
    return layout;
}

void FirehoseRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    const auto* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);
    if (groupOf(index))
        return paintGroup(painter, option, index);
    if (const auto event = eventOf(index))
        paintEvent(painter, option, *event, showsObject(index));
}

void FirehoseRowDelegate::paintEvent(QPainter* painter, const QStyleOptionViewItem& option,
                                     const FirehoseEvent& event, bool showObject) const
{
    const auto layout = layoutOf(option, event, showObject);
    const auto& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    auto colour = [&](SystemColor c) {
        return selected ? palette.color(QPalette::HighlightedText) : DesignTokens::color(c, palette);
    };
    painter->save();
    painter->drawPixmap(layout.symbol, components::ui::SymbolIcons::tintedPixmap(
                                           FirehoseRowText::symbolName(event), symbolSize,
                                           colour(FirehoseRowText::symbolColor(event)), painter->device()->devicePixelRatioF()));
    auto text = [&](const QRect& rect, const QFont& font, SystemColor c, const QString& s) {
        if (rect.isEmpty())
            return;
        painter->setFont(font);
        painter->setPen(colour(c));
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font, painter->device()).elidedText(s, Qt::ElideRight, rect.width()));
    };
    text(layout.reason, DesignTokens::calloutMedium(), SystemColor::primary, qs(FirehoseRowText::reasonText(event)));
    if (showObject) {
        const bool link = model_.canOpen(event.involvedObject);
        QFont mono = DesignTokens::calloutMono();
        mono.setUnderline(link);
        text(layout.object, mono, link ? SystemColor::accent : SystemColor::secondary, layout.objectText);
        text(layout.objectNamespace, DesignTokens::caption(), SystemColor::tertiary, layout.namespaceText);
    }
    text(layout.count, DesignTokens::caption(), SystemColor::tertiary, layout.countText);
    text(layout.age, DesignTokens::caption(), SystemColor::tertiary, layout.ageText);
    if (!layout.message.isEmpty()) {
        painter->setFont(DesignTokens::caption());
        painter->setPen(colour(SystemColor::secondary));
        // At most two lines: the rect holds two and clips the rest.
        painter->setClipRect(layout.message);
        painter->drawText(layout.message, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          qs(FirehoseRowText::messageText(event)).simplified());
    }
    painter->restore();
}

void FirehoseRowDelegate::paintGroup(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const auto* group = groupOf(index);
    const QRect area = option.rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const auto& palette = option.palette;
    painter->save();
    const QString title = qs(group->title());
    const QFont mono = DesignTokens::calloutMonoMedium();
    painter->setFont(mono);
    painter->setPen(DesignTokens::color(SystemColor::primary, palette));
    const int titleWidth = QFontMetrics(mono, painter->device()).horizontalAdvance(title) + 2;
    painter->drawText(QRect(area.left(), area.top(), titleWidth, area.height()), Qt::AlignVCenter, title);
    if (group->namespaceName) {
        painter->setFont(DesignTokens::caption());
        painter->setPen(DesignTokens::color(SystemColor::tertiary, palette));
        painter->drawText(QRect(area.left() + titleWidth + spacing, area.top(), area.width(), area.height()),
                          Qt::AlignVCenter, qs(*group->namespaceName));
    }
    painter->setFont(DesignTokens::caption2());
    painter->setPen(DesignTokens::color(SystemColor::tertiary, palette));
    painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, qs(group->countText()));
    painter->restore();
}

// The list asks every row for its height at each change of its rows: the heights come from the
// type scale once, not from new fonts each time.
QSize FirehoseRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!heights_) {
        const QFontMetrics callout(DesignTokens::calloutMedium());
        const QFontMetrics mono(DesignTokens::calloutMono());
        const QFontMetrics caption(DesignTokens::caption());
        const int line = std::max(callout.height(), mono.height());
        heights_ = RowHeights{line + 10, 2 * rowPadding + line, 2 + 2 * caption.lineSpacing()};
    }
    if (groupOf(index))
        return {option.rect.width(), heights_->group};
    const auto event = eventOf(index);
    const bool message = event && event->message && !event->message->empty();
    return {option.rect.width(), heights_->firstLine + (message ? heights_->message : 0)};
}

bool FirehoseRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && showsObject(index)) {
        const auto shown = eventOf(index);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (shown && model_.canOpen(shown->involvedObject) &&
            layoutOf(option, *shown, true).object.contains(mouse->position().toPoint())) {
            model_.openInvolvedObject(*shown);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool FirehoseRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const auto shown = eventOf(index);
    if (shown && showsObject(index) && model_.canOpen(shown->involvedObject) &&
        layoutOf(option, *shown, true).object.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), "Open " + qs(shown->objectLabel()) + " in its normal view", view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace dorvane::events::ui
