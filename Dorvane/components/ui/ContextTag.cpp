#include "Dorvane/components/ui/ContextTag.h"

#include "Dorvane/components/ContextPalette.h"

namespace dorvane::components::ui {

ContextTag::ContextTag(const QString& context, QWidget* parent) : SymbolTextLabel(parent)
{
    setSpacing(4);
    setContext(context);
}

void ContextTag::setContext(const QString& context)
{
    context_ = context;
    const std::string name = context.toStdString();
    setSymbol("cube.transparent", contextTint(name));
    const QString title = QString::fromStdString(contextTagTitle(name));
    setText(title);
    setAccessibleName(title);
}

} // namespace dorvane::components::ui
