// A toolbar button that opens a form of its own in a popover: a new form on every opening, closed
// when it asks or when the popover is dismissed. What it may do follows the session's access
// review, which may arrive after the button is shown.
#pragma once

#include "Dorvane/components/ui/SymbolButton.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string_view>

namespace dorvane {
class ClusterSession;
}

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
    /// `title` is the button's text and accessible name.
    PopoverFormButton(std::shared_ptr<ClusterSession> session, std::string_view symbol, const QString& title,
                      QWidget* parent);

    /// Calls refresh() now and after every change of the access review; the end of a derived
    /// constructor calls it.
    void followAccess();
    /// The enabled state and the help text, from the access review.
    virtual void refresh() = 0;
    /// The form for one opening; it closes by calling setFormShown(false).
    virtual QWidget* createForm() = 0;

    const std::shared_ptr<ClusterSession>& session() const { return session_; }
    /// The open form; null while closed.
    QWidget* shownForm() const;

private:
    std::shared_ptr<ClusterSession> session_;
    bool formShown_ = false;
    Popover* popover_;
    boost::signals2::scoped_connection accessChanged_;
};

} // namespace dorvane::components::ui
