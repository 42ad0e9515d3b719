// A titled group whose content opens and closes with a click on its title; it starts closed.
#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace dorvane::details::ui {

class DisclosureGroup : public QWidget {
    Q_OBJECT
public:
    DisclosureGroup(const QString& title, const QFont& font, QWidget* parent = nullptr);

    /// Adds a view to the content; the group takes ownership.
    void addContent(QWidget* content);
    QVBoxLayout* contentLayout() const { return contentLayout_; }

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* toggle() const { return toggle_; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTitleColour();

    QToolButton* toggle_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
};

} // namespace dorvane::details::ui
