// What the user can read in a window: a visible label's text, a visible chip's text or a visible
// widget's accessible name (card titles, key-value values, links, rows read as one element).
#pragma once

#include "Dorvane/components/ui/SymbolTextLabel.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace dorvane::test {

inline bool showsText(QWidget* root, const QString& text)
{
    for (auto* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        if (widget->accessibleName() == text)
            return true;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->text() == text)
            return true;
        if (auto* chip = qobject_cast<components::ui::SymbolTextLabel*>(widget); chip && chip->text() == text)
            return true;
    }
    return false;
}

} // namespace dorvane::test
