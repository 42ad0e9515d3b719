#include "Dorvane/components/ui/MonoText.h"

#include "Dorvane/components/ui/DesignTokens.h"

namespace dorvane::components::ui {

MonoText::MonoText(const QString& text, QWidget* parent)
    : TokenLabel(text, DesignTokens::calloutMono(), SystemColor::primary, parent)
{
    setSelectable(true);
    setAccessibleName(text);
}

} // namespace dorvane::components::ui
