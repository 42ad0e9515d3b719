// The write controls of one CronJob: Suspend or Resume (a merge patch of spec.suspend) and "Run now"
// (a Job from the CronJob's template, confirmed first unless the context is relaxed and Alt is held).
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/WriteAction.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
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

class CronJobActions : public QWidget {
    Q_OBJECT
public:
    CronJobActions(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                   std::optional<std::string> namespaceName, std::string name, bool suspended,
                   std::optional<std::string> rawJSON, QWidget* parent = nullptr);
    ~CronJobActions() override;

    /// What the host shows after a reload.
    void setSuspended(bool suspended);
    void setRawJSON(std::optional<std::string> rawJSON);

    /// The Job name made by the last click on "Run now".
    const std::string& pendingJobName() const { return pendingJobName_; }
    QMessageBox* confirmation() const;

    /// Whole seconds since 1970 for the Job name; the wall clock unless a test sets another.
    void setClock(std::function<std::int64_t()> unixSeconds) { unixSeconds_ = std::move(unixSeconds); }

private:
    void refresh();
    void toggleSuspend();
    void handleRunNowClick();
    void runNow();

    std::shared_ptr<ClusterSession> session_;
    client::ResourceKind kind_;
    std::optional<std::string> namespace_;
    std::string name_;
    bool suspended_;
    std::optional<std::string> rawJSON_;
    std::string pendingJobName_;
    std::function<std::int64_t()> unixSeconds_;
    WriteAction action_;
    ActionButton* suspendButton_;
    ActionButton* runButton_;
    BusyIndicator* busy_;
    QPointer<QMessageBox> confirmation_;
    boost::signals2::scoped_connection actionConnection_;
    boost::signals2::scoped_connection levelConnection_;
};

} // namespace dorvane::writes::ui
