// The placeholder of a list, pane or detail with nothing to show: a symbol, a title, an optional
// description and detail, and up to two buttons that offer the way out. Centred in all the space it
// is given, with 24 of padding.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;

namespace dorvane::components::ui {

class TokenLabel;

class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title = {};
        QString systemImage = {}; // a symbol name of the SymbolIcons table
        QString description = {}; // not shown when empty
        bool mono = false;        // the description in the monospaced face
        QString detail = {};      // not shown when empty
        bool detailMono = true;   // the detail in the monospaced face
        std::optional<QString> actionTitle = {};
        std::function<void()> action = {};
        std::optional<QString> secondaryActionTitle = {};
        std::function<void()> secondaryAction = {};
    };

    explicit EmptyState(Content content, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    // Rebuilds the view for new texts or actions; the callbacks are called on the main thread.
    void setContent(Content content);

    // The buttons, when shown (a title without its action shows none).
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* secondaryButton() const { return secondary_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fitTexts();

    Content content_;
    QWidget* body_ = nullptr;
    std::vector<std::pair<TokenLabel*, int>> wrappedTexts_; // with the width of their one line
    QPushButton* primary_ = nullptr;
    QPushButton* secondary_ = nullptr;
};

} // namespace dorvane::components::ui
