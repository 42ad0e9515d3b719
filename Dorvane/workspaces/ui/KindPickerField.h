// The "Kind" field of the pane editor: a button showing the chosen kind, which opens a popover
// with a search field and the ranked kinds of the session's catalogue; clicking one chooses it.
#pragma once

#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/session/ClusterSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>

class QPushButton;


namespace dorvane::workspaces::ui {

class KindPickerField : public QWidget {
    Q_OBJECT
public:
    KindPickerField(std::shared_ptr<ClusterSession> session, QWidget* parent = nullptr);
    ~KindPickerField() override;

    /// The bound kind id; setting it updates the button only.
    void setKindID(std::string kindID);
    const std::string& kindID() const { return kindID_; }

    QPushButton* button() const { return button_; }
    /// While open.
    components::ui::Popover* popover() const { return popover_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    void openPicker();

Q_SIGNALS:
    /// The user chose a kind (also the one already chosen).
    void kindChosen(const QString& kindID);

private:
    void refreshButton();
    void refreshList();

    std::shared_ptr<ClusterSession> session_;
    std::string kindID_;
    // Kept across openings: the next one shows the previous search.
    QString searchText_;
    QPushButton* button_ = nullptr;
    QPointer<components::ui::Popover> popover_;
    QPointer<QLineEdit> search_;
    QPointer<QListWidget> list_;
    QPointer<QLabel> waiting_;
    boost::signals2::scoped_connection catalogConnection_;
};

} // namespace dorvane::workspaces::ui
