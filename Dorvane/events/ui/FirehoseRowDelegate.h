// Draws the rows of the event stream's list: an event (symbol, reason, object, count, age and two
// lines of message) or, while grouped, a group's header. A click on an object that the cluster
// serves opens it in its normal view.
#pragma once

#include "Dorvane/events/FirehoseEvent.h"
#include "Dorvane/events/ui/TextSprites.h"
#include "Dorvane/events/ui/TwoGenerations.h"

#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <optional>

#include <functional>
#include <memory>
#include <vector>

namespace dorvane::events {
class FirehoseModel;
}

namespace dorvane::events::ui {

class FirehoseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Clock = std::function<kube::Timestamp()>;

    /// `model` must outlive the delegate; `now` is the time ages are measured to.
    FirehoseRowDelegate(const FirehoseModel& model, Clock now, QObject* parent = nullptr);
    ~FirehoseRowDelegate() override;

    /// Whether the event's row has the message line below its first.
    static bool showsMessage(const FirehoseEvent& event);
    /// Whether every one of `rows`, drawn flat, is as high as the others.
    static bool shareOneHeight(const std::vector<FirehoseEventPtr>& rows);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Layout;
    struct Fonts; // of the type scale, made once
    const Fonts& fonts() const;
    struct KeptLayout {
        FirehoseEventPtr event; // held, so that its address names no other event while kept
        std::shared_ptr<const Layout> layout;
    };
    /// The event's row laid out in `option.rect`'s width, made again only when something it shows
    /// changed.
    std::shared_ptr<const Layout> layoutOf(const QStyleOptionViewItem& option, const FirehoseEventPtr& event,
                                           bool showObject) const;
    /// `text` laid out in `font`, one of `fonts()`.
    const QStaticText& laidOut(const QString& text, const QFont& font) const;
    /// The first two lines of a message `width` wide.
    std::shared_ptr<const QTextLayout> messageLines(const QString& text, int width) const;
    void paintEvent(QPainter* painter, const QStyleOptionViewItem& option, const FirehoseEventPtr& event,
                    bool showObject) const;
    void paintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const FirehoseModel& model_;
    Clock now_;
    struct RowHeights {
        int group = 0;
        int firstLine = 0; // an event row with its padding
        int message = 0;   // what a message adds below it
    };
    mutable std::optional<RowHeights> heights_;
    mutable std::unique_ptr<Fonts> fonts_;
    // The type symbols as drawn, by symbol, colour and pixel ratio: a handful, drawn once.
    mutable QHash<QString, QPixmap> symbols_;
    mutable TwoGenerations<const FirehoseEvent*, KeptLayout> layouts_;
    mutable TwoGenerations<std::pair<const QFont*, QString>, QStaticText> texts_;
    mutable TwoGenerations<std::pair<int, QString>, std::shared_ptr<const QTextLayout>> messages_;
    mutable TextSprites sprites_;
};

} // namespace dorvane::events::ui
