// The keyboard shortcut reference: a panel of titled sections in two columns, with the keys as the
// platform prints them. Escape closes it and goes no further.
#pragma once

#include "Dorvane/components/ui/ScrimOverlay.h"
#include "Dorvane/shell/ShortcutCatalog.h"

#include <QFrame>

namespace dorvane::shell::ui {

class ShortcutReferenceView : public QFrame {
    Q_OBJECT
public:
    explicit ShortcutReferenceView(const ShortcutCatalog& catalog, QWidget* parent = nullptr);

    /// The keys of one row as shown: a chord in the platform's text, any other text unchanged.
    static QString shownKeys(const ShortcutCatalog::Item& item);

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

/// A host that lays the panel over a window's content, on a dimming layer a click on which closes it.
class ShortcutOverlay : public components::ui::ScrimOverlay {
    Q_OBJECT
public:
    ShortcutOverlay(const ShortcutCatalog& catalog, QWidget* parent);
    ShortcutReferenceView* panel() const { return panel_; }

protected:
    void place() override;

private:
    ShortcutReferenceView* panel_ = nullptr;
};

} // namespace dorvane::shell::ui
