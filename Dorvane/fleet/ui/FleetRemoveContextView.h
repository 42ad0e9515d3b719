// The sheet in which one context is removed from the kubeconfig: the plan to review, the kubectl
// lines that do the same, and once removed the backup that was written.
#pragma once

#include "Dorvane/fleet/FleetContextRemoval.h"

#include <QDialog>

#include <boost/signals2/connection.hpp>

#include <memory>

class QPushButton;
class QVBoxLayout;

namespace dorvane::fleet::ui {

class FleetRemoveContextView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 440;

    FleetRemoveContextView(std::unique_ptr<FleetContextRemoval> removal, QWidget* parent = nullptr);
    ~FleetRemoveContextView() override;

    FleetContextRemoval& removal() const { return *removal_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* closeButton() const { return close_; }

private:
    void rebuild();
    QWidget* planCard();
    QWidget* doneSection();

    std::unique_ptr<FleetContextRemoval> removal_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* close_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::fleet::ui
