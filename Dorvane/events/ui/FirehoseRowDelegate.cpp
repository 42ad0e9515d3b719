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
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>
#include <QtMath>
#include <QToolTip>

#include <algorithm>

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
    // Laid out once, for their widths and their drawing; cut to their rects where they do not fit.
    QStaticText reasonText;
    QStaticText objectText;
    QStaticText namespaceText;
    QStaticText countText;
    QStaticText ageText;
    bool link = false; // the object opens in its normal view
};

struct FirehoseRowDelegate::Fonts {
    QFont callout = DesignTokens::calloutMedium();
    QFont caption = DesignTokens::caption();
    QFont mono = DesignTokens::calloutMono();
    QFont link = [] {
        QFont underlined = DesignTokens::calloutMono();
        underlined.setUnderline(true);
        return underlined;
    }();
};

namespace {

// `text` laid out in `font` as `shown`, cut with an ellipsis to `room` when it is wider; its width,
// a pixel spare against rounding.
int fit(QStaticText& shown, const QString& text, const QFont& font, const QFontMetrics& metrics, int room)
{
    shown.setTextFormat(Qt::PlainText);
    shown.setText(text);
    shown.prepare(QTransform(), font);
    const int needed = qCeil(shown.size().width()) + 2;
    if (needed <= room)
        return needed;
    shown.setText(metrics.elidedText(text, Qt::ElideRight, room));
    shown.prepare(QTransform(), font);
    return room;
}

} // namespace

FirehoseRowDelegate::FirehoseRowDelegate(const FirehoseModel& model, Clock now, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), now_(std::move(now))
{
}

FirehoseRowDelegate::~FirehoseRowDelegate() = default;

FirehoseRowDelegate::Layout FirehoseRowDelegate::layoutOf(const QStyleOptionViewItem& option,
                                                          const FirehoseEvent& event, bool showObject) const
{
    Layout layout;
    const QRect area = option.rect.adjusted(horizontalPadding, rowPadding, -horizontalPadding, -rowPadding);
    const Fonts& fonts = this->fonts();
    // Measured on the view's device, as the text is drawn there.
    const QPaintDevice* device = option.widget;
    const QFontMetrics callout(fonts.callout, device);
    const QFontMetrics caption(fonts.caption, device);
    const QFontMetrics mono(fonts.mono, device);
    const int lineHeight = std::max(callout.height(), mono.height());
    const int top = area.top();
    int x = area.left();
    layout.symbol = QRect(x, top + (lineHeight - symbolSize) / 2, symbolSize, symbolSize);
    x += symbolSize + spacing;

    const int ageWidth = fit(layout.ageText, qs(components::formatAge(event.effectiveTime(), now_())), fonts.caption,
                             caption, area.width());
    layout.age = QRect(area.right() - ageWidth + 1, top, ageWidth, lineHeight);
    const int limit = layout.age.left() - spacing;

    const int reasonWidth = fit(layout.reasonText, qs(FirehoseRowText::reasonText(event)), fonts.callout, callout,
                                std::max(0, limit - x));
    layout.reason = QRect(x, top, reasonWidth, lineHeight);
    x += reasonWidth + spacing;
    if (showObject) {
        layout.link = model_.canOpen(event.involvedObject);
        const int objectWidth = fit(layout.objectText, qs(event.objectLabel()), layout.link ? fonts.link : fonts.mono,
                                    mono, std::max(0, limit - x));
        layout.object = QRect(x, top, objectWidth, lineHeight);
        x += objectWidth + spacing;
        if (const auto ns = event.eventNamespace()) {
            const int nsWidth = fit(layout.namespaceText, qs(*ns), fonts.caption, caption, std::max(0, limit - x));
            layout.objectNamespace = QRect(x, top, nsWidth, lineHeight);
            x += nsWidth + spacing;
        }
    }
    if (const QString count = qs(FirehoseRowText::countText(event)); !count.isEmpty()) {
        const int countWidth = fit(layout.countText, count, fonts.caption, caption, std::max(0, limit - x));
        layout.count = QRect(x, top, countWidth, lineHeight);
    }
    if (showsMessage(event))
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
    const auto symbol = FirehoseRowText::symbolName(event);
    const QColor tint = colour(FirehoseRowText::symbolColor(event));
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QString symbolKey = qs(std::string(symbol)) + '|' + QString::number(tint.rgba()) + '|' + QString::number(ratio);
    auto drawn = symbols_.constFind(symbolKey);
    if (drawn == symbols_.constEnd())
        drawn = symbols_.insert(symbolKey, components::ui::SymbolIcons::tintedPixmap(symbol, symbolSize, tint, ratio));
    painter->drawPixmap(layout.symbol, *drawn);
    const Fonts& fonts = this->fonts();
    const QFontMetricsF callout(fonts.callout, painter->device());
    const QFontMetricsF caption(fonts.caption, painter->device());
    const QFontMetricsF mono(fonts.mono, painter->device());
    auto text = [&](const QRect& rect, const QFont& font, const QFontMetricsF& metrics, SystemColor c,
                    const QStaticText& shown) {
        if (rect.isEmpty())
            return;
        painter->setFont(font);
        painter->setPen(colour(c));
        // Centred in the first line's height.
        painter->drawStaticText(QPointF(rect.left(), rect.top() + (rect.height() - metrics.height()) / 2), shown);
    };
    text(layout.reason, fonts.callout, callout, SystemColor::primary, layout.reasonText);
    if (showObject) {
        text(layout.object, layout.link ? fonts.link : fonts.mono, mono,
             layout.link ? SystemColor::accent : SystemColor::secondary, layout.objectText);
        text(layout.objectNamespace, fonts.caption, caption, SystemColor::tertiary, layout.namespaceText);
    }
    text(layout.count, fonts.caption, caption, SystemColor::tertiary, layout.countText);
    text(layout.age, fonts.caption, caption, SystemColor::tertiary, layout.ageText);
    if (!layout.message.isEmpty()) {
        painter->setFont(fonts.caption);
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
    const bool message = event && showsMessage(*event);
    return {option.rect.width(), heights_->firstLine + (message ? heights_->message : 0)};
}

const FirehoseRowDelegate::Fonts& FirehoseRowDelegate::fonts() const
{
    if (!fonts_)
        fonts_ = std::make_unique<Fonts>();
    return *fonts_;
}

bool FirehoseRowDelegate::showsMessage(const FirehoseEvent& event) { return event.message && !event.message->empty(); }

bool FirehoseRowDelegate::shareOneHeight(const std::vector<FirehoseEventPtr>& rows)
{
    return rows.empty() || std::all_of(rows.begin(), rows.end(), [first = showsMessage(*rows.front())](const auto& row) {
               return showsMessage(*row) == first;
           });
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
