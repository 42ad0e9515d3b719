#include "Dorvane/shell/ui/ClusterSwitcher.h"

#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace dorvane::shell::ui {

namespace {

constexpr int padding = 8;
constexpr int tileSize = 28;

QColor contextTint(const std::optional<std::string>& name)
{
    if (!name)
        return QColor(0x8e, 0x8e, 0x93);
    static const QColor palette[] = {QColor(0x0a, 0x84, 0xff), QColor(0x30, 0xb0, 0x50), QColor(0xff, 0x9f, 0x0a),
                                     QColor(0xbf, 0x5a, 0xf2), QColor(0xff, 0x37, 0x5f), QColor(0x64, 0xd2, 0xff),
                                     QColor(0xac, 0x8e, 0x68), QColor(0x5e, 0x5c, 0xe6), QColor(0x63, 0xe6, 0xe2),
                                     QColor(0xff, 0xd6, 0x0a)};
    return palette[qHash(QString::fromStdString(*name)) % 10];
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
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Mid);
    fill.setAlphaF(hovering_ || isDown() ? 0.28 : 0.14);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(face, 10, 10);

    const auto& name = session_->currentContextName();
    const QRectF tile(padding, (height() - tileSize) / 2.0, tileSize, tileSize);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    const QColor tint = contextTint(name);
    gradient.setColorAt(0, tint.lighter(115));
    gradient.setColorAt(1, tint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(tile, 6, 6);
    const QIcon cube = QIcon::fromTheme("cube", QIcon::fromTheme("network-server"));
    if (!cube.isNull()) {
        const QPixmap pixmap = cube.pixmap(16, 16);
        QPixmap white(pixmap.size());
        white.fill(Qt::transparent);
        QPainter tint(&white);
        tint.drawPixmap(0, 0, pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(white.rect(), Qt::white);
        tint.end();
        painter.drawPixmap(QPointF(tile.center().x() - 8, tile.center().y() - 8), white);
    }

    const qreal textLeft = tile.right() + 8;
    const qreal chevronWidth = 16;
    const qreal textWidth = width() - textLeft - chevronWidth - padding;
    QFont nameFont = font();
    nameFont.setWeight(QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    const auto sub = subtitle(*session_);
    QFont subFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    subFont.setPointSizeF(font().pointSizeF() * 0.85);
    const QFontMetrics subMetrics(subFont);
    const qreal block = nameMetrics.height() + (sub ? subMetrics.height() + 2 : 0);
    qreal y = (height() - block) / 2.0;
    painter.setFont(nameFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString title = name ? QString::fromStdString(*name) : QStringLiteral("No context");
    painter.drawText(QRectF(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(title, Qt::ElideRight, int(textWidth)));
    if (sub) {
        y += nameMetrics.height() + 2;
        painter.setFont(subFont);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRectF(textLeft, y, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subMetrics.elidedText(QString::fromStdString(*sub), Qt::ElideMiddle, int(textWidth)));
    }
    const QIcon chevron = QIcon::fromTheme("arrow-down", QIcon::fromTheme("go-down"));
    if (!chevron.isNull())
        chevron.paint(&painter, QRect(width() - padding - 14, (height() - 14) / 2, 14, 14));
}

} // namespace dorvane::shell::ui
