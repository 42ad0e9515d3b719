// The cluster window's toolbar menu that shows and changes the safety level of the window's context,
// through the session, which stores it per context. It keeps no state of its own.
#pragma once

#include "Dorvane/session/SafetyLevel.h"
#include "Platform/async/Signal.h"

#include <QToolButton>

#include <vector>

class QActionGroup;
class QMenu;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::tables::ui {

class SafetyLevelToolbarButton : public QToolButton {
    Q_OBJECT

public:
    // The session must outlive the button.
    explicit SafetyLevelToolbarButton(ClusterSession& session, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildMenu();
    // The level's symbol in the palette's button text colour, so that it reads in light and dark.
    QIcon symbolIcon(SafetyLevel level, const QPalette& palette) const;

    ClusterSession& session_;
    QMenu* menu_ = nullptr;
    QActionGroup* levels_ = nullptr; // one for the menu's life: a rebuild only replaces its actions
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::tables::ui
