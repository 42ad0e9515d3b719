/*
 * Copies the command held at the moment of the click, so setCommand() may be called at any time
 * before; the help text doubles as the accessible name.
 */
#include "Dorvane/writes/ui/CopyCommandButton.h"

#include <QClipboard>
#include <QGuiApplication>

namespace dorvane::writes::ui {

CopyCommandButton::CopyCommandButton(const QString& help, QWidget* parent)
    : SymbolButton("doc.on.doc", components::SystemColor::secondary, 14, parent)
{
    setToolTip(help);
    setAccessibleName(help);
    connect(this, &QAbstractButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(command_); });
}

} // namespace dorvane::writes::ui
