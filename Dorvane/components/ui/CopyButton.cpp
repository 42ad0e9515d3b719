#include "Dorvane/components/ui/CopyButton.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace dorvane::components::ui {

CopyButton::CopyButton(const QString& help, bool sensitive, QWidget* parent)
    : SymbolButton("doc.on.doc", SystemColor::secondary, 14, parent), sensitive_(sensitive)
{
    setToolTip(help);
    setAccessibleName(help);
    connect(this, &QToolButton::clicked, this,
            [this] { QApplication::clipboard()->setMimeData(clipboardData(text_, sensitive_)); });
}

QMimeData* CopyButton::clipboardData(const QString& text, bool sensitive)
{
    auto* data = new QMimeData;
    data->setText(text);
    // Klipper and the clipboard managers that follow it skip entries with this hint.
    if (sensitive)
        data->setData(QString::fromLatin1(passwordManagerHintFormat), QByteArrayLiteral("secret"));
    return data;
}

} // namespace dorvane::components::ui
