/*
 * Builds the row that shows one port forward, wholly in the constructor, from a snapshot of that
 * forward. ForwardRowDisplay supplies the texts and decides which parts appear; the layout puts
 * them beside the state chip and the buttons, with an error banner below if there is an error.
 * Restart, auto-reconnect, stop and dismiss pass the forward's id to the centre and change nothing
 * else in the row, while opening and copying use texts captured at construction. The centre is
 * held by reference and must outlive the row.
 */
#include "Dorvane/stores/ui/ForwardRow.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/stores/ForwardRowDisplay.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace dorvane::ui {

using components::ui::qs;

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

namespace {


// Borderless, icon only; the title stays its accessible name.
QToolButton* iconButton(const char* title, const char* symbol, const QString& help, QWidget* parent)
{
    auto* button = new components::ui::SymbolButton(symbol, SystemColor::secondary, 16, parent);
    button->setText(QString::fromUtf8(title));
    button->setAccessibleName(QString::fromUtf8(title));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(help);
    return button;
}


} // namespace

ForwardRow::ForwardRow(PortForwardCenter& center, const PortForwardCenter::Forward& forward, QWidget* parent)
    : QWidget(parent)
{
    const ForwardRowDisplay row = ForwardRowDisplay::of(forward);
    // Copied, because the slots below run long after the `forward` reference may have gone. They
    // are connected with the row as context, so they are disconnected when it is destroyed.
    const auto id = forward.id;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* where = new QVBoxLayout;
    where->setSpacing(2);
    auto* address = new TokenLabel(qs(row.address), DesignTokens::calloutMono(), SystemColor::primary, this);
    address->setSelectable(true);
    where->addWidget(address);
    where->addWidget(new components::ui::ElidedTextLabel(qs(row.target), DesignTokens::captionMono(),
                                                         SystemColor::secondary, Qt::ElideMiddle, this));
    // Only a forward with a `via` text gets this third line; otherwise the column ends with the
    // target.
    if (row.via)
        where->addWidget(new components::ui::ElidedTextLabel(qs(*row.via), DesignTokens::captionMono(),
                                                             SystemColor::tertiary, Qt::ElideMiddle, this));
    // The texts take the free width (the flexible space after them is at least 8), and give way
    // before the state and the buttons do.
    top->addLayout(where, 1);
    top->addSpacing(8);

    auto* chip = new components::ui::StatusChip(qs(row.stateText), row.severity, this);
    // Holds the chip at the width its text asks for, so that a narrow row shortens the elided
    // labels and not the state.
    chip->setMinimumWidth(chip->sizeHint().width());
    top->addWidget(chip, 0, Qt::AlignVCenter);

    if (row.showsRestart) {
        restart_ = iconButton("Restart", "arrow.clockwise", QStringLiteral("Restart this forward"), this);
        connect(restart_, &QToolButton::clicked, this, [&center, id] { center.restart(id); });
        top->addWidget(restart_);
    }
    autoReconnect_ = iconButton("Auto-reconnect", "arrow.triangle.2.circlepath",
                                QStringLiteral("Auto-reconnect if the local listener dies (off by default)"), this);
    autoReconnect_->setCheckable(true);
    // Set before the connection below: setChecked emits `toggled` when it changes the state, and
    // the stored setting would otherwise be sent back to the centre as if the user had clicked.
    autoReconnect_->setChecked(forward.autoReconnect);
    connect(autoReconnect_, &QToolButton::toggled, this, [&center, id](bool on) { center.setAutoReconnect(on, id); });
    top->addWidget(autoReconnect_);

    open_ = iconButton("Open in browser", "safari", qs(row.openHelp), this);
    open_->setEnabled(row.canOpen);
    connect(open_, &QToolButton::clicked, this, [url = qs(row.openURL)] {
        // Strict mode makes a malformed address invalid instead of repairing it, and the click
        // then does nothing.
        const QUrl address(url, QUrl::StrictMode);
        if (address.isValid())
            QDesktopServices::openUrl(address);
    });
    top->addWidget(open_);

    // The tooltip is the very command that a click copies, so it can be read beforehand.
    copy_ = iconButton("Copy kubectl command", "doc.on.doc", qs(row.kubectlCommand), this);
    connect(copy_, &QToolButton::clicked, this, [command = qs(row.kubectlCommand)] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(command);
    });
    top->addWidget(copy_);

    stop_ = iconButton("Stop", "stop.circle", QStringLiteral("Stop this forward"), this);
    // The row does not remove or disable itself here; it only tells the centre which forward to
    // stop.
    connect(stop_, &QToolButton::clicked, this, [&center, id] { center.stop(id); });
    top->addWidget(stop_);
    column->addLayout(top);

    if (row.error) {
        auto* content = new QWidget;
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* message = new TokenLabel(qs(*row.error), DesignTokens::captionMono(), SystemColor::primary, content);
        message->setWordWrap(true);
        message->setSelectable(true);
        // A policy set on a widget replaces the old one whole, so the height-for-width flag has to
        // be set again along with the expanding width.
        QSizePolicy fills(QSizePolicy::Expanding, QSizePolicy::Preferred);
        fills.setHeightForWidth(true); // keeps the wrapped height the label reports
        message->setSizePolicy(fills);
        message->setToolTip(qs(*row.error));
        // Caps the message at three lines: with a line spacing of 14 pixels it gets at most 42.
        // The tooltip holds the full text for errors that need more.
        message->setMaximumHeight(message->fontMetrics().lineSpacing() * 3);
        line->addWidget(message, 1);
        dismiss_ = new QPushButton(QStringLiteral("Dismiss"), content);
        dismiss_->setFlat(true);
        dismiss_->setAccessibleName(QStringLiteral("Dismiss"));
        dismiss_->setFont(DesignTokens::caption());
        // Clears the error at the centre only; the banner in this row is left as it is.
        connect(dismiss_, &QPushButton::clicked, this, [&center, id] { center.clearError(id); });
        line->addWidget(dismiss_);
        auto* banner = new components::ui::StatusBanner(components::StatusSeverity::warning, true, content, this);
        // The accessible name carries the whole error, even where the label shows just its first
        // lines.
        banner->setAccessibleName(qs(*row.error));
        column->addWidget(banner);
    }
    // Names the row by its address, so that assistive tools can tell one forward from another.
    setAccessibleName(qs(row.address));
}

} // namespace dorvane::ui
