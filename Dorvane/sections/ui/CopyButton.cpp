/*
 * A small tool button that puts a fixed text on the system clipboard when clicked. A sensitive
 * text also carries a hint for clipboard managers.
 */
#include "Dorvane/sections/ui/CopyButton.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace dorvane::sections::ui {

CopyButton::CopyButton(const QString& text, const QString& help, bool sensitive, QWidget* parent)
    : SymbolButton("doc.on.doc", components::SystemColor::secondary, 14, parent), text_(text), sensitive_(sensitive)
{
    setAutoRaise(true);
    setToolTip(help);
    setAccessibleName(help);
    connect(this, &QToolButton::clicked, this,
            [this] { QApplication::clipboard()->setMimeData(clipboardData(text_, sensitive_)); });
}

// Returns a new object that the caller owns; in the click handler QClipboard::setMimeData takes it
// over.
QMimeData* CopyButton::clipboardData(const QString& text, bool sensitive)
{
    auto* data = new QMimeData;
    data->setText(text);
    // Klipper and the clipboard managers that follow it skip entries with this hint.
    if (sensitive)
        data->setData(QString::fromLatin1(passwordManagerHintFormat), QByteArrayLiteral("secret"));
    return data;
}

} // namespace dorvane::sections::ui
