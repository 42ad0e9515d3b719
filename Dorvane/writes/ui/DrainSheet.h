// The window-modal sheet through which a user drains one node: the reviewed plan and its options,
// then the evictions pod by pod and a result that always says the node stays cordoned. It cancels its
// run when it goes away and whenever the session's connection changes under it.
#pragma once

#include "Dorvane/writes/DrainRun.h"

#include <QDialog>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace dorvane::writes::ui {

class CommandPreview;
class DrainProgressView;

class DrainSheet : public QDialog {
    Q_OBJECT
public:
    /// Takes the run; reviews its plan at once.
    DrainSheet(std::shared_ptr<ClusterSession> session, std::unique_ptr<DrainRun> run, QWidget* parent = nullptr);
    ~DrainSheet() override;

    DrainRun& run() { return *run_; }

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuildPhase();
    QWidget* buildPhase();
    QWidget* buildOptions();
    void buildButtons();

    std::shared_ptr<ClusterSession> session_;
    std::unique_ptr<DrainRun> run_;
    std::optional<client::DynamicClient> shownClient_;
    QVBoxLayout* phaseLayout_;
    QWidget* phaseSection_ = nullptr;
    DrainProgressView* progress_ = nullptr;
    std::optional<DrainRun::Phase> shownPhase_;
    CommandPreview* command_;
    QHBoxLayout* buttons_;
    bool refreshQueued_ = false;
    boost::signals2::scoped_connection runConnection_;
    boost::signals2::scoped_connection clientConnection_;
};

} // namespace dorvane::writes::ui
