#include "Dorvane/components/ui/ConnectionStateBadge.h"

#include "Dorvane/components/ui/DesignTokens.h"

namespace dorvane::components::ui {

ConnectionStateBadge::ConnectionStateBadge(ConnectionDisplayState state, const QString& text, QWidget* parent)
    : SymbolTextLabel(parent), state_(state)
{
    setTextFont(DesignTokens::caption());
    setPadding(QMargins(12, 8, 12, 8));
    setSpacing(4);
    setTextColor(SystemColor::secondary);
    setExpanding(true);
    setState(state, text);
}

void ConnectionStateBadge::setState(ConnectionDisplayState state, const QString& text)
{
    state_ = state;
    setSymbol(connectionStateSymbolName(state), connectionStateColor(state));
    setText(text);
    setAccessibleName(text);
}

} // namespace dorvane::components::ui
