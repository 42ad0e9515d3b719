// What the write controls that ask first share (Restart rollout, the CronJob actions): the object they
// write, their buttons in a row with the busy indicator and the outcome of the last write under them,
// and the modal question that confirms a write.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/WriteAction.h"

#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

class QMessageBox;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::writes::ui {

class ActionButton;
class BusyIndicator;

class ConfirmedWriteControl : public QWidget {
    Q_OBJECT
public:
    ~ConfirmedWriteControl() override;

    /// The confirmation while it is up.
    QMessageBox* confirmation() const;

protected:
    /// `spacing` separates the buttons' row from the outcome.
    ConfirmedWriteControl(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                          std::optional<std::string> namespaceName, std::string name, int spacing, QWidget* parent);

    /// Puts the buttons in their row; the constructor of the control calls it once.
    void placeButtons(std::initializer_list<ActionButton*> buttons);
    /// A window-modal question whose default button is `confirmTitle`; `onConfirm` runs when it is chosen.
    void askFirst(const std::string& title, const std::string& message, const QString& confirmTitle,
                  const QString& accessibleName, std::function<void()> onConfirm);
    /// Draws the buttons for the write's state and the context's safety level, whenever either changes.
    virtual void refresh() = 0;

    std::shared_ptr<ClusterSession> session_;
    client::ResourceKind kind_;
    std::optional<std::string> namespace_;
    std::string name_;
    WriteAction action_;
    BusyIndicator* busy_;
    QPointer<QMessageBox> confirmation_;

private:
    int spacing_;
    boost::signals2::scoped_connection actionConnection_;
    boost::signals2::scoped_connection levelConnection_;
};

} // namespace dorvane::writes::ui
