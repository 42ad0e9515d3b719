/*
 * Wires a write's state to the widgets that show it, leaving the buttons and their look to the
 * derived class. Changes of the write or of the safety level call refresh(); askFirst() opens a
 * question without blocking and runs the given callback on confirmation. A derived constructor has
 * to create its buttons, pass them to placeButtons() and then draw them for the first time itself.
 */
#include "Dorvane/writes/ui/ConfirmedWriteControl.h"

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/WriteOutcomeArea.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::writes::ui {

// action_ is built from the member session_, not from the parameter, which has been moved from by
// then; this relies on session_ being declared before action_. The session must not be null, as
// its signal is connected below.
ConfirmedWriteControl::ConfirmedWriteControl(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                             std::optional<std::string> namespaceName, std::string name, int spacing,
                                             QWidget* parent)
    : QWidget(parent), session_(std::move(session)), kind_(std::move(kind)), namespace_(std::move(namespaceName)),
      name_(std::move(name)), action_(session_), busy_(new BusyIndicator), spacing_(spacing)
{
    // Connected but not called here: refresh() is pure virtual, and the derived part does not
    // exist yet while this constructor runs.
    actionConnection_ = action_.changed.connect([this] { refresh(); });
    levelConnection_ = session_->safetyLevelChanged.connect([this] { refresh(); });
}

ConfirmedWriteControl::~ConfirmedWriteControl() = default;

QMessageBox* ConfirmedWriteControl::confirmation() const { return confirmation_; }

void ConfirmedWriteControl::placeButtons(std::initializer_list<ActionButton*> buttons)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (ActionButton* button : buttons)
        row->addWidget(button);
    // busy_ was created without a parent; adding this row to the column's layout makes it a child
    // of the control.
    row->addWidget(busy_);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(new WriteOutcomeArea(action_));
}

void ConfirmedWriteControl::askFirst(const std::string& title, const std::string& message, const QString& confirmTitle,
                                     const QString& accessibleName, std::function<void()> onConfirm)
{
    const QString shownTitle = QString::fromStdString(title);
    auto* box = new QMessageBox(QMessageBox::Question, shownTitle, shownTitle, QMessageBox::NoButton, this);
    box->setInformativeText(QString::fromStdString(message));
    QPushButton* confirm = box->addButton(confirmTitle, QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    // The box deletes itself once closed, and the QPointer in confirmation_ then becomes null by
    // itself, so confirmation() never returns a dangling box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setAccessibleName(accessibleName);
    // The signal fires for Cancel too, hence the comparison. With this control as the context
    // object, the callback cannot run after the control is destroyed.
    connect(box, &QMessageBox::buttonClicked, this, [confirm, onConfirm = std::move(onConfirm)](QAbstractButton* clicked) {
        if (clicked == confirm)
            onConfirm();
    });
    confirmation_ = box;
    // open() returns at once, so the answer arrives later through the connection above, and code
    // after askFirst() runs before the user has chosen.
    box->open();
}

} // namespace dorvane::writes::ui
