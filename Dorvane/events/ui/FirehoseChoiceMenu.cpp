#include "Dorvane/events/ui/FirehoseChoiceMenu.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QMenu>

namespace dorvane::events::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::SymbolIcons;
using components::ui::qs;

FirehoseChoiceMenu::FirehoseChoiceMenu(QString title, QString noneTitle, std::function<std::vector<Choice>()> choices,
                                       std::function<void(std::optional<std::string>)> choose, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), noneTitle_(std::move(noneTitle)), choices_(std::move(choices)),
      choose_(std::move(choose))
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setMaximumWidth(280);
    setAccessibleName(title_);
    setMenu(new QMenu(this));
    connect(menu(), &QMenu::aboutToShow, this, [this] { fillMenu(); });
    showChosen(std::nullopt);
}

void FirehoseChoiceMenu::showChosen(const std::optional<std::string>& text, bool label)
{
    chosen_ = text;
    setText(!text ? title_ : label ? qs(*text) : title_ + ": " + qs(*text));
    applyColor();
}

void FirehoseChoiceMenu::setSymbol(std::string symbol)
{
    symbol_ = std::move(symbol);
    applyColor();
}

void FirehoseChoiceMenu::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !applyingColor_)
        applyColor();
}

void FirehoseChoiceMenu::applyColor()
{
    applyingColor_ = true;
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QPalette shown = palette();
    const auto colour = DesignTokens::color(chosen_ ? SystemColor::accent : SystemColor::secondary, inherited);
    shown.setColor(QPalette::ButtonText, colour);
    shown.setColor(QPalette::WindowText, colour);
    setPalette(shown);
    if (!symbol_.empty())
        setIcon(SymbolIcons::tintedPixmap(symbol_, iconSize().height(), colour, devicePixelRatioF()));
    applyingColor_ = false;
}

void FirehoseChoiceMenu::fillMenu()
{
    auto* list = menu();
    list->clear();
    auto* group = new QActionGroup(list);
    auto add = [&](const QString& text, std::optional<std::string> value, bool checked) {
        auto* action = list->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { choose_(value); });
    };
    add(noneTitle_, std::nullopt, !chosen_);
    list->addSeparator();
    for (const auto& choice : choices_())
        add(qs(choice.text), choice.value, chosen_ && (*chosen_ == choice.value || *chosen_ == choice.text));
}

} // namespace dorvane::events::ui
