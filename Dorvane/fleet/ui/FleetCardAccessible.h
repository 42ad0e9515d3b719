// A fleet card as assistive technologies see it: one button labelled with the card's summary, its
// children hidden, with the card's two named actions beside the press that opens the context.
#pragma once

#include <QAccessibleWidget>

namespace dorvane::fleet::ui {

class FleetContextCard;

class FleetCardAccessible : public QAccessibleWidget {
public:
    static constexpr const char* reprobeAction = "Re-probe";
    static constexpr const char* removeAction = "Remove from kubeconfig";

    explicit FleetCardAccessible(FleetContextCard* card);

    /// Installs the factory that gives every card this interface; once per process.
    static void install();

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    FleetContextCard* card() const;
};

} // namespace dorvane::fleet::ui
