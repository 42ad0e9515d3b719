#include "Dorvane/components/ui/NameOverNamespaceCell.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QFontMetrics>
#include <QPainter>

namespace dorvane::components::ui {

void paintNameOverNamespace(QPainter* painter, const QRect& area, const QString& name, const QString& namespaceName,
                            const QColor& nameColor, const QColor& namespaceColor)
{
    const QFont nameFont = DesignTokens::bodyMono();
    const QFont namespaceFont = DesignTokens::captionMono();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics namespaceMetrics(namespaceFont);
    const int block = nameMetrics.height() + (namespaceName.isEmpty() ? 0 : 1 + namespaceMetrics.height());
    const int top = area.top() + (area.height() - block) / 2;
    painter->setFont(nameFont);
    painter->setPen(nameColor);
    painter->drawText(QRect(area.left(), top, area.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideMiddle, area.width()));
    if (namespaceName.isEmpty())
        return;
    painter->setFont(namespaceFont);
    painter->setPen(namespaceColor);
    painter->drawText(QRect(area.left(), top + nameMetrics.height() + 1, area.width(), namespaceMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      namespaceMetrics.elidedText(namespaceName, Qt::ElideMiddle, area.width()));
}

int nameOverNamespaceRowHeight()
{
    return QFontMetrics(DesignTokens::bodyMono()).height() + 1 + QFontMetrics(DesignTokens::captionMono()).height() + 6;
}

} // namespace dorvane::components::ui
