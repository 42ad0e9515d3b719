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
#include <QTextLayout>
#include <QtMath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dorvane::events::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

constexpr int rowPadding = 2;
constexpr int horizontalPadding = 6;
constexpr int spacing = 8;
constexpr int symbolSize = 12;
// What a text's sprite holds either side of its advance, for the ink beyond it; less than half the
// spacing, so that neighbours' sprites do not cover each other.
constexpr int spritePadding = 3;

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

// A row's texts laid out once for its event, its width and its age: a publication repaints every
// row it shows, and most of them show what they showed before. Rects are from the row's top left.
namespace {

struct LaidOutText {
    QRect rect;
    QStaticText shown; // cut to its rect where it does not fit
    QPointF origin;    // centred in the first line's height
};

} // namespace

struct FirehoseRowDelegate::Layout {
    using Text = LaidOutText;
    QRect symbol;
    Text reason;
    Text object;
    Text objectNamespace;
    Text count;
    Text age;
    QRect message;
    std::shared_ptr<const QTextLayout> messageLines; // the first two lines only: the rest is never laid out
    int messageInk = 0; // the width of its widest line
    int firstLineBottom = 0; // of the band the first line's texts are drawn in
    bool link = false;        // the object opens in its normal view
    // What it was laid out for.
    int width = 0;
    bool showObject = false;
    QString ageText;
};

// Antialiased in grey: the texts drawn into sprites take no other, and the rows drawn directly
// (selected, under the pointer) must look as the others do.
struct FirehoseRowDelegate::Fonts {
    static QFont grey(QFont font)
    {
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoSubpixelAntialias));
        return font;
    }
    QFont callout = grey(DesignTokens::calloutMedium());
    QFont caption = grey(DesignTokens::caption());
    QFont mono = grey(DesignTokens::calloutMono());
    QFont link = [] {
        QFont underlined = DesignTokens::calloutMono();
        underlined.setUnderline(true);
        return grey(underlined);
    }();
};

namespace {

// `text`, laid out in `font` as `whole`, into `shown`, cut with an ellipsis to `room` when it is
// wider, at `x` in a first line of `lineHeight` from `top`; `shown.rect` is as wide as it needs, a
// pixel spare against rounding.
void fit(LaidOutText& shown, const QStaticText& whole, const QString& text, const QFont& font,
         const QPaintDevice* device, int x, int top, int lineHeight, int room)
{
    shown.shown = whole;
    int width = qCeil(shown.shown.size().width()) + 2;
    if (width > room) {
        shown.shown.setText(QFontMetrics(font, device).elidedText(text, Qt::ElideRight, room));
        shown.shown.prepare(QTransform(), font);
        width = room;
    }
    shown.rect = QRect(x, top, width, lineHeight);
    shown.origin = QPointF(x, top + (lineHeight - QFontMetricsF(font, device).height()) / 2);
}

// At most two lines of `text` broken at words into `width`, spaced as QPainter::drawText spaces them.
void breakTwoLines(QTextLayout& lines, const QString& text, const QFont& font, int width)
{
    lines.setText(text);
    lines.setFont(font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    lines.setTextOption(wrapping);
    lines.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    lines.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = lines.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        height = qCeil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    lines.endLayout();
}

// The colour under a row's texts when it is the view's plain background, which the sprites are
// drawn on, and when the painter puts a sprite's pixels onto the device's one for one.
std::optional<QColor> plainGround(const QStyleOptionViewItem& option, const QPainter& painter)
{
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver) ||
        option.features & QStyleOptionViewItem::Alternate || option.backgroundBrush.style() != Qt::NoBrush)
        return std::nullopt;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (!view || !view->viewport()->autoFillBackground())
        return std::nullopt;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QTransform placed = painter.deviceTransform();
    const auto whole = [](qreal value) { return value == std::round(value); };
    if (placed.type() > QTransform::TxScale || !whole(ratio) || placed.m11() != ratio || placed.m22() != ratio ||
        !whole(placed.dx()) || !whole(placed.dy()))
        return std::nullopt;
    const QBrush& brush = view->viewport()->palette().brush(view->viewport()->backgroundRole());
    if (brush.style() != Qt::SolidPattern || !brush.isOpaque())
        return std::nullopt;
    return brush.color();
}

// Of each of the two generations. The layouts: a few screens of rows. The texts rows share
// (reasons, objects, namespaces, counts, ages, messages), laid out once for all of them.
constexpr std::size_t layoutsKept = 256;
constexpr std::size_t textsKept = 2048;
constexpr std::size_t messagesKept = 1024;

} // namespace

FirehoseRowDelegate::FirehoseRowDelegate(const FirehoseModel& model, Clock now, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), now_(std::move(now)), layouts_(layoutsKept), texts_(textsKept),
      messages_(messagesKept)
{
}

FirehoseRowDelegate::~FirehoseRowDelegate() = default;

std::shared_ptr<const FirehoseRowDelegate::Layout> FirehoseRowDelegate::layoutOf(const QStyleOptionViewItem& option,
                                                                                  const FirehoseEventPtr& event,
                                                                                  bool showObject) const
{
    const QString age = qs(components::formatAge(event->effectiveTime(), now_()));
    const bool link = showObject && model_.canOpen(event->involvedObject);
    const auto fits = [&](const Layout& layout) {
        return layout.width == option.rect.width() && layout.showObject == showObject && layout.link == link &&
               layout.ageText == age;
    };
    if (const auto* kept = layouts_.find(event.get()); kept && fits(*kept->layout))
        return kept->layout;
    auto layout = std::make_shared<Layout>();
    layout->width = option.rect.width();
    layout->showObject = showObject;
    layout->link = link;
    layout->ageText = age;
    const QRect area = QRect(0, 0, option.rect.width(), option.rect.height())
                           .adjusted(horizontalPadding, rowPadding, -horizontalPadding, -rowPadding);
    const Fonts& fonts = this->fonts();
    // Measured on the view's device, as the text is drawn there.
    const QPaintDevice* device = option.widget;
    const QFontMetrics caption(fonts.caption, device);
    const int lineHeight = std::max(QFontMetrics(fonts.callout, device).height(), QFontMetrics(fonts.mono, device).height());
    const int top = area.top();
    int x = area.left();
    layout->symbol = QRect(x, top + (lineHeight - symbolSize) / 2, symbolSize, symbolSize);
    layout->firstLineBottom = top + lineHeight + rowPadding;
    x += symbolSize + spacing;

    // A text is laid out once for every row that shows it; only a cut one is laid out afresh.
    const auto place = [&](LaidOutText& shown, const QString& text, const QFont& font, int at, int room) {
        fit(shown, laidOut(text, font), text, font, device, at, top, lineHeight, room);
    };
    place(layout->age, age, fonts.caption, 0, area.width());
    const int ageLeft = area.right() - layout->age.rect.width() + 1; // flush right
    layout->age.rect.translate(ageLeft, 0);
    layout->age.origin.rx() += ageLeft;
    const int limit = layout->age.rect.left() - spacing;

    place(layout->reason, qs(FirehoseRowText::reasonText(*event)), fonts.callout, x, std::max(0, limit - x));
    x += layout->reason.rect.width() + spacing;
    if (showObject) {
        place(layout->object, qs(event->objectLabel()), link ? fonts.link : fonts.mono, x, std::max(0, limit - x));
        x += layout->object.rect.width() + spacing;
        if (const auto ns = event->eventNamespace()) {
            place(layout->objectNamespace, qs(*ns), fonts.caption, x, std::max(0, limit - x));
            x += layout->objectNamespace.rect.width() + spacing;
        }
    }
    if (const QString count = qs(FirehoseRowText::countText(*event)); !count.isEmpty())
        place(layout->count, count, fonts.caption, x, std::max(0, limit - x));
    if (showsMessage(*event)) {
        layout->message = QRect(area.left() + symbolSize + spacing, top + lineHeight + 2,
                                area.width() - symbolSize - spacing, caption.lineSpacing() * 2);
        layout->messageLines = messageLines(qs(FirehoseRowText::messageText(*event)).simplified(), layout->message.width());
        layout->messageInk = qCeil(layout->messageLines->maximumWidth());
    }
    layouts_.keep(event.get(), {event, layout});
    return layout;
}

const QStaticText& FirehoseRowDelegate::laidOut(const QString& text, const QFont& font) const
{
    const auto key = std::pair(&font, text);
    if (const auto* found = texts_.find(key))
        return *found;
    QStaticText shown;
    shown.setTextFormat(Qt::PlainText);
    shown.setText(text);
    shown.prepare(QTransform(), font);
    return texts_.keep(key, std::move(shown));
}

std::shared_ptr<const QTextLayout> FirehoseRowDelegate::messageLines(const QString& text, int width) const
{
    const auto key = std::pair(width, text);
    if (const auto* found = messages_.find(key))
        return *found;
    auto lines = std::make_shared<QTextLayout>();
    breakTwoLines(*lines, text, fonts().caption, width);
    return messages_.keep(key, std::move(lines));
}

void FirehoseRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row's background and selection as the style draws them; the texts are the rows' own.
    const auto* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    if (groupOf(index))
        return paintGroup(painter, option, index);
    if (const auto event = eventOf(index))
        paintEvent(painter, option, event, showsObject(index));
}

void FirehoseRowDelegate::paintEvent(QPainter* painter, const QStyleOptionViewItem& option,
                                     const FirehoseEventPtr& event, bool showObject) const
{
    const auto layout = layoutOf(option, event, showObject);
    const auto& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    auto colour = [&](SystemColor c) {
        return selected ? palette.color(QPalette::HighlightedText) : DesignTokens::color(c, palette);
    };
    painter->save();
    painter->translate(option.rect.topLeft());
    const auto symbol = FirehoseRowText::symbolName(*event);
    const QColor tint = colour(FirehoseRowText::symbolColor(*event));
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QString symbolKey = qs(std::string(symbol)) + '|' + QString::number(tint.rgba()) + '|' + QString::number(ratio);
    auto drawn = symbols_.constFind(symbolKey);
    if (drawn == symbols_.constEnd())
        drawn = symbols_.insert(symbolKey, components::ui::SymbolIcons::tintedPixmap(symbol, symbolSize, tint, ratio));
    painter->drawPixmap(layout->symbol, *drawn);
    const Fonts& fonts = this->fonts();
    const auto ground = plainGround(option, *painter);
    // A sprite's key, all but its text and font.
    const auto spriteKey = [&](const void* font, QString shown, QSize size, QPointF origin, const QColor& ink) {
        return TextSprites::Key{font, std::move(shown), 0, size, origin, ink.rgba(), ground->rgba(), ratio};
    };
    auto text = [&](const Layout::Text& shown, const QFont& font, SystemColor c) {
        if (shown.rect.isEmpty())
            return;
        const QColor ink = colour(c);
        if (ground) {
            const QRect box(shown.rect.left() - spritePadding, 0, shown.rect.width() + 2 * spritePadding,
                            layout->firstLineBottom);
            const QPointF origin = shown.origin - box.topLeft();
            const auto key = spriteKey(&font, shown.shown.text(), box.size(), origin, ink);
            painter->drawPixmap(box.topLeft(), sprites_.sprite(key, [&](QPainter& onto) {
                onto.setFont(font);
                onto.drawStaticText(origin, shown.shown);
            }));
            return;
        }
        painter->setFont(font);
        painter->setPen(ink);
        painter->drawStaticText(shown.origin, shown.shown);
    };
    text(layout->reason, fonts.callout, SystemColor::primary);
    if (showObject) {
        text(layout->object, layout->link ? fonts.link : fonts.mono, layout->link ? SystemColor::accent : SystemColor::secondary);
        text(layout->objectNamespace, fonts.caption, SystemColor::tertiary);
    }
    text(layout->count, fonts.caption, SystemColor::tertiary);
    text(layout->age, fonts.caption, SystemColor::tertiary);
    if (!layout->message.isEmpty()) {
        const QColor ink = colour(SystemColor::secondary);
        const auto& lines = *layout->messageLines;
        if (ground) {
            // Two lines at most, the message's rect cut to its widest line: the rest is ground.
            const QSize size(std::min(layout->message.width(), layout->messageInk + spritePadding),
                             layout->message.height());
            auto key = spriteKey(&fonts.caption, lines.text(), size, {}, ink);
            key.wrapWidth = layout->message.width();
            painter->drawPixmap(layout->message.topLeft(), sprites_.sprite(key, [&](QPainter& onto) {
                onto.setClipRect(QRect(QPoint(), size));
                lines.draw(&onto, QPointF());
            }));
        } else {
            painter->setPen(ink);
            // At most two lines: the rect holds two and clips anything taller.
            painter->setClipRect(layout->message, Qt::IntersectClip);
            lines.draw(painter, layout->message.topLeft());
        }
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
            layoutOf(option, shown, true)->object.rect.translated(option.rect.topLeft()).contains(mouse->position().toPoint())) {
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
        layoutOf(option, shown, true)->object.rect.translated(option.rect.topLeft()).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), "Open " + qs(shown->objectLabel()) + " in its normal view", view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace dorvane::events::ui
