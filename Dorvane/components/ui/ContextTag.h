// "Context <name>" with the context's symbol in the colour its name hashes to, the same in every
// window. Font and text colour come from where it is placed.
#pragma once

#include "Dorvane/components/ui/SymbolTextLabel.h"

namespace dorvane::components::ui {

class ContextTag : public SymbolTextLabel {
    Q_OBJECT
public:
    explicit ContextTag(const QString& context, QWidget* parent = nullptr);

    const QString& context() const { return context_; }
    void setContext(const QString& context);

private:
    QString context_;
};

} // namespace dorvane::components::ui
