// Machine text (identifiers, hashes, addresses, command lines) in the monospaced callout face,
// selectable; colour and truncation come from where it is placed.
#pragma once

#include "Dorvane/components/ui/TokenLabel.h"

namespace dorvane::components::ui {

class MonoText : public TokenLabel {
    Q_OBJECT
public:
    explicit MonoText(const QString& text, QWidget* parent = nullptr);
};

} // namespace dorvane::components::ui
