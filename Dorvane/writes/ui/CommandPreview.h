// The kubectl equivalent a write form shows under its choices: the command in small selectable
// monospaced text, with the copy button beside it.
#pragma once

#include <QWidget>

namespace dorvane::components::ui {
class CopyButton;
class TokenLabel;
} // namespace dorvane::components::ui

namespace dorvane::writes::ui {

class CommandPreview : public QWidget {
    Q_OBJECT
public:
    /// `name` is the text's accessible name ("kubectl command"); the copy button is "Copy " and the name.
    explicit CommandPreview(const QString& name, QWidget* parent = nullptr);

    /// Shows and copies `command`; while it is empty, `emptyText` is shown dimmed and nothing can be copied.
    void setCommand(const QString& command, const QString& emptyText = {});
    QString shownText() const;
    components::ui::CopyButton* copyButton() const { return copy_; }

private:
    components::ui::TokenLabel* text_;
    components::ui::CopyButton* copy_;
};

} // namespace dorvane::writes::ui
