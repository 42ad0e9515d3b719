#include "Dorvane/tables/ui/SafetyLevelToolbarButton.h"

#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/SafetyLevelPresentation.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>

namespace dorvane::tables::ui {

SafetyLevelToolbarButton::SafetyLevelToolbarButton(ClusterSession& session, QWidget* parent)
    : QToolButton(parent), session_(session), menu_(new QMenu(this)), levels_(new QActionGroup(menu_))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setAccessibleName(QStringLiteral("Safety level"));
    setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &SafetyLevelToolbarButton::rebuildMenu);
    menu_->installEventFilter(this);
    connections_.emplace_back(session_.safetyLevelChanged.connect([this] { refresh(); }));
    connections_.emplace_back(session_.currentContextNameChanged.connect([this] { refresh(); }));
    refresh();
}

void SafetyLevelToolbarButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QToolButton::changeEvent(event);
}

bool SafetyLevelToolbarButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menu_ && event->type() == QEvent::PaletteChange)
        rebuildMenu();
    return QToolButton::eventFilter(watched, event);
}

QIcon SafetyLevelToolbarButton::symbolIcon(SafetyLevel level, const QPalette& palette) const
{
    return QIcon(components::ui::SymbolIcons::tintedPixmap(SafetyLevelPresentation::symbol(level), iconSize().height(),
                                                          palette.color(QPalette::ButtonText), devicePixelRatioF()));
}

void SafetyLevelToolbarButton::refresh()
{
    const SafetyLevel level = session_.safetyLevel();
    setText(QString::fromUtf8(SafetyLevelPresentation::title(level)));
    setIcon(symbolIcon(level, palette()));
    setToolTip(QString::fromStdString(SafetyLevelPresentation::tooltip(session_.currentContextName())));
    rebuildMenu();
}

void SafetyLevelToolbarButton::rebuildMenu()
{
    menu_->clear();
    if (std::optional<std::string> header = SafetyLevelPresentation::sectionHeader(session_.currentContextName()))
        menu_->addSection(QString::fromStdString(*header));
    for (SafetyLevel level : allSafetyLevels) {
        QAction* option = menu_->addAction(symbolIcon(level, menu_->palette()),
                                           QString::fromUtf8(SafetyLevelPresentation::title(level)));
        option->setCheckable(true);
        option->setChecked(level == session_.safetyLevel());
        levels_->addAction(option);
        connect(option, &QAction::triggered, this, [this, level] { session_.setSafetyLevel(level); });
    }
    menu_->addSeparator();
    QAction* explanation =
        menu_->addAction(QString::fromUtf8(SafetyLevelPresentation::explanation(session_.safetyLevel())));
    explanation->setEnabled(false);
}

} // namespace dorvane::tables::ui
