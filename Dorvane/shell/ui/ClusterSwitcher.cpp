/*
 * Paints the button that names the window's context and fills its menu with the contexts of the
 * kubeconfig. The session is the one source: painting, subtitle() and the menu read it anew, so no
 * copy of the name or the list can go stale here. A change of either runs refresh(), which asks
 * for layout and a repaint, while the menu is filled just before it opens. Choosing an entry only
 * calls the callback given at construction; it does not touch this window's session.
 */
#include "Dorvane/shell/ui/ClusterSwitcher.h"

#include "Dorvane/components/ContextPalette.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace dorvane::shell::ui {

namespace {

using components::ui::DesignTokens;
using components::ui::SymbolIcons;

constexpr int padding = 8;
constexpr int tileSize = 28;

// The tint comes from the context's name alone; without a name the tile is gray.
QColor tileColour(const std::optional<std::string>& name, const QPalette& palette)
{
    return DesignTokens::color(name ? components::contextTint(*name) : components::SystemColor::gray, palette);
}

} // namespace

ClusterSwitcher::ClusterSwitcher(std::shared_ptr<ClusterSession> session,
                                 std::function<void(const std::string&)> openContext, QWidget* parent)
    : QToolButton(parent), session_(std::move(session)), openContext_(std::move(openContext))
{
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip("Switch cluster \u2014 every context opens in its own window");
    menu_ = new QMenu(this);
    setMenu(menu_);
    // Filling the menu on opening spares refresh() the work: a list that changed while the menu
    // was closed is read at the next opening.
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    connections_.emplace_back(session_->currentContextNameChanged.connect([this] { refresh(); }));
    connections_.emplace_back(session_->contextsChanged.connect([this] { refresh(); }));
    refresh();
}

ClusterSwitcher::~ClusterSwitcher() = default;

std::optional<std::string> ClusterSwitcher::subtitle(const ClusterSession& session)
{
    const auto& name = session.currentContextName();
    if (!name)
        return std::nullopt;
    // The session gives only the bound name, so its entry is looked up here and the first match
    // decides. A bound name that is missing from the list yields no second line.
    for (const auto& entry : session.contexts()) {
        if (entry.name != *name)
            continue;
        if (auto server = entry.serverDisplay())
            return server;
        return entry.clusterName;
    }
    return std::nullopt;
}

void ClusterSwitcher::refresh()
{
    const auto& name = session_->currentContextName();
    // The face is painted by hand and the button gets no text of its own, so this name is what a
    // screen reader can announce.
    setAccessibleName(QStringLiteral("Cluster ") + (name ? QString::fromStdString(*name) : QStringLiteral("none")));
    updateGeometry();
    update();
}

void ClusterSwitcher::rebuildMenu()
{
    menu_->clear();
    menu_->addSection("Open cluster window");
    const auto& current = session_->currentContextName();
    for (const auto& entry : session_->contexts()) {
        const bool isCurrent = current && *current == entry.name;
        auto* action = menu_->addAction(QString::fromStdString(entry.name));
        action->setCheckable(true);
        action->setChecked(isCurrent);
        // The action gets its own copy, because `entry` refers into the session's list, which may
        // change before the action is triggered.
        const std::string name = entry.name;
        connect(action, &QAction::triggered, this, [this, name] { openContext_(name); });
    }
    if (session_->contexts().empty()) {
        auto* none = menu_->addAction("No contexts in the kubeconfig");
        none->setEnabled(false);
    }
}

QSize ClusterSwitcher::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for two text lines or the tile, whichever is taller: with a font height of 17 that is
    // max(28, 36) + 16 = 52 pixels.
    return {220, std::max(tileSize, metrics.height() * 2 + 2) + 2 * padding};
}

void ClusterSwitcher::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QToolButton::enterEvent(event);
}

void ClusterSwitcher::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QToolButton::leaveEvent(event);
}

void ClusterSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge of the rounded face inside the widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The quiet card fill at half strength, whole under the pointer.
    QColor fill = DesignTokens::subtleFill(palette());
    fill.setAlphaF(fill.alphaF() * (hovering_ || isDown() ? 1.0 : 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(face, 10, 10);

    const auto& name = session_->currentContextName();
    const QRectF tile(padding, (height() - tileSize) / 2.0, tileSize, tileSize);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    const QColor tint = tileColour(name, palette());
    gradient.setColorAt(0, tint.lighter(115));
    gradient.setColorAt(1, tint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(tile, 6, 6);
    const QPixmap cube = SymbolIcons::tintedPixmap("cube", 16, Qt::white, devicePixelRatioF());
    if (!cube.isNull())
        painter.drawPixmap(QPointF(tile.center().x() - 8, tile.center().y() - 8), cube);

    const qreal textLeft = tile.right() + 8;
    const qreal chevronWidth = 16;
    // At a width of 220 the tile ends at 36 and the text starts at 44, which leaves 220 - 44 - 16
    // - 8 = 152 for the text.
    const qreal textWidth = width() - textLeft - chevronWidth - padding;
    const QFont nameFont = DesignTokens::calloutMedium();
    const QFontMetrics nameMetrics(nameFont);
    const auto sub = subtitle(*session_);
    const QFont subFont = DesignTokens::captionMono();
    const QFontMetrics subMetrics(subFont);
    // Both lines are centred as one block: heights of 17 and 14 make 17 + 16 = 33, so in 52 pixels
    // the name starts at 9.5. Without a second line the name is centred alone.
    const qreal block = nameMetrics.height() + (sub ? subMetrics.height() + 2 : 0);
    qreal y = (height() - block) / 2.0;
    painter.setFont(nameFont);
    painter.setPen(DesignTokens::color(components::SystemColor::primary, palette()));
    const QString title = name ? QString::fromStdString(*name) : QStringLiteral("No context");
    painter.drawText(QRectF(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(title, Qt::ElideRight, int(textWidth)));
    if (sub) {
        y += nameMetrics.height() + 2;
        painter.setFont(subFont);
        painter.setPen(DesignTokens::color(components::SystemColor::secondary, palette()));
        // Eliding in the middle keeps the start of the host and the port at the end readable,
        // where eliding on the right would lose the port.
        painter.drawText(QRectF(textLeft, y, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subMetrics.elidedText(QString::fromStdString(*sub), Qt::ElideMiddle, int(textWidth)));
    }
    const QPixmap chevron = SymbolIcons::tintedPixmap(
        "chevron.down", 12, DesignTokens::color(components::SystemColor::secondary, palette()),
        devicePixelRatioF());
    if (!chevron.isNull())
        painter.drawPixmap(QPointF(width() - padding - 12, (height() - 12) / 2.0), chevron);
}

} // namespace dorvane::shell::ui
