#include "Dorvane/tables/ui/SafetyLevelToolbarButton.h"

#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/SafetyLevelPresentation.h"

#include <QActionGroup>
#include <QMenu>

namespace dorvane::tables::ui {

SafetyLevelToolbarButton::SafetyLevelToolbarButton(ClusterSession& session, QWidget* parent)
    : QToolButton(parent), session_(session), menu_(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setAccessibleName(QStringLiteral("Safety level"));
    setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &SafetyLevelToolbarButton::rebuildMenu);
    connections_.emplace_back(session_.safetyLevelChanged.connect([this] { update(); }));
    connections_.emplace_back(session_.currentContextNameChanged.connect([this] { update(); }));
    update();
    rebuildMenu();
}

void SafetyLevelToolbarButton::update()
{
    const SafetyLevel level = session_.safetyLevel();
    setText(QString::fromUtf8(SafetyLevelPresentation::title(level)));
    setIcon(components::ui::SymbolIcons::icon(SafetyLevelPresentation::symbol(level)));
    setToolTip(QString::fromStdString(SafetyLevelPresentation::tooltip(session_.currentContextName())));
    rebuildMenu();
}

void SafetyLevelToolbarButton::rebuildMenu()
{
    menu_->clear();
    if (std::optional<std::string> header = SafetyLevelPresentation::sectionHeader(session_.currentContextName()))
        menu_->addSection(QString::fromStdString(*header));
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    for (SafetyLevel level : allSafetyLevels) {
        QAction* option = menu_->addAction(components::ui::SymbolIcons::icon(SafetyLevelPresentation::symbol(level)),
                                           QString::fromUtf8(SafetyLevelPresentation::title(level)));
        option->setCheckable(true);
        option->setChecked(level == session_.safetyLevel());
        group->addAction(option);
        connect(option, &QAction::triggered, this, [this, level] { session_.setSafetyLevel(level); });
    }
    menu_->addSeparator();
    QAction* explanation =
        menu_->addAction(QString::fromUtf8(SafetyLevelPresentation::explanation(session_.safetyLevel())));
    explanation->setEnabled(false);
}

} // namespace dorvane::tables::ui
