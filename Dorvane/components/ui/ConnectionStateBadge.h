// The one-line connection strip of a cluster window: the state's symbol in its colour and the
// caller's words, read as the words alone.
#pragma once

#include "Dorvane/components/ConnectionDisplayState.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"

namespace dorvane::components::ui {

class ConnectionStateBadge : public SymbolTextLabel {
    Q_OBJECT
public:
    ConnectionStateBadge(ConnectionDisplayState state, const QString& text, QWidget* parent = nullptr);

    ConnectionDisplayState state() const { return state_; }
    void setState(ConnectionDisplayState state, const QString& text);

private:
    ConnectionDisplayState state_;
};

} // namespace dorvane::components::ui
