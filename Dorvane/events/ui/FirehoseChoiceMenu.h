// A filter of the event stream drawn as a borderless menu button: its title while nothing is
// chosen, "<title>: <value>" in the accent colour while something is, and a menu of "All" (or
// "None"), a divider and the choices.
#pragma once

#include <QToolButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::events::ui {

class FirehoseChoiceMenu : public QToolButton {
    Q_OBJECT
public:
    struct Choice {
        std::string value;
        std::string text;
    };
    /// `choices` is asked each time the menu opens; `choose` gets the picked value (none for the
    /// first option, titled `noneTitle`).
    FirehoseChoiceMenu(QString title, QString noneTitle, std::function<std::vector<Choice>()> choices,
                       std::function<void(std::optional<std::string>)> choose, QWidget* parent = nullptr);

    /// The chosen value's text as the label shows it; none while nothing is chosen. With `label`,
    /// that text stands alone instead of after "<title>: ".
    void showChosen(const std::optional<std::string>& text, bool label = false);
    /// A symbol beside the label, drawn in the label's colour.
    void setSymbol(std::string symbol);

protected:
    void changeEvent(QEvent* event) override;

private:
    void fillMenu();
    // The label's and the symbol's colour from the inherited palette, so they follow light and dark.
    void applyColor();

    QString title_;
    QString noneTitle_;
    std::optional<std::string> chosen_;
    std::string symbol_;
    bool applyingColor_ = false;
    std::function<std::vector<Choice>()> choices_;
    std::function<void(std::optional<std::string>)> choose_;
};

} // namespace dorvane::events::ui
