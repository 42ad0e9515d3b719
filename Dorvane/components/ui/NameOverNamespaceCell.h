// The table cell of an object's name over its namespace: the name in the monospaced body face, the
// namespace under it in the monospaced caption face, each shortened in the middle, the pair centred
// in the cell's height.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace dorvane::components::ui {

/// `namespaceColor` draws the second line; an empty namespace centres the name alone.
void paintNameOverNamespace(QPainter* painter, const QRect& area, const QString& name, const QString& namespaceName,
                            const QColor& nameColor, const QColor& namespaceColor);
/// The height a row needs for the two lines, with its padding.
int nameOverNamespaceRowHeight();

} // namespace dorvane::components::ui
