// A toolbar button that opens a form of its own in a popover: a new form on every opening, closed
// when it asks or when the popover is dismissed. What it may do follows the access review, which
// may arrive after the button is shown.
#pragma once

#include "Dorvane/components/ui/SymbolButton.h"
#include "Platform/async/Signal.h"

#include <boost/signals2/connection.hpp>

#include <string_view>

namespace dorvane::components::ui {

class Popover;

class PopoverFormButton : public SymbolButton {
    Q_OBJECT
public:
    ~PopoverFormButton() override;

    bool isFormShown() const { return formShown_; }
    void setFormShown(bool shown);

Q_SIGNALS:
    void formShownChanged(bool shown);

protected:
    /// `title` is the button's text and accessible name; `accessChanged` is the access review's
    /// change signal, and must outlive the button.
    PopoverFormButton(async::Signal<void()>& accessChanged, std::string_view symbol, const QString& title,
                      QWidget* parent);

    /// Calls refresh() now and after every change of the access review; the end of a derived
    /// constructor calls it.
    void followAccess();
    /// The enabled state and the help text, from the access review.
    virtual void refresh() = 0;
    /// The form for one opening; it closes by calling setFormShown(false).
    virtual QWidget* createForm() = 0;

    /// The open form; null while closed.
    QWidget* shownForm() const;

private:
    async::Signal<void()>& accessChanged_;
    bool formShown_ = false;
    Popover* popover_;
    boost::signals2::scoped_connection accessConnection_;
};

} // namespace dorvane::components::ui
