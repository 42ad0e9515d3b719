// The write controls of one CronJob: Suspend or Resume (a merge patch of spec.suspend) and "Run now"
// (a Job from the CronJob's template, confirmed first unless the context is relaxed and Alt is held).
#pragma once

#include "Dorvane/writes/ui/ConfirmedWriteControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::writes::ui {

class CronJobActions : public ConfirmedWriteControl {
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

    /// Whole seconds since 1970 for the Job name; the wall clock unless a test sets another.
    void setClock(std::function<std::int64_t()> unixSeconds) { unixSeconds_ = std::move(unixSeconds); }

private:
    void refresh() override;
    void toggleSuspend();
    void handleRunNowClick();
    void runNow();

    bool suspended_;
    std::optional<std::string> rawJSON_;
    std::string pendingJobName_;
    std::function<std::int64_t()> unixSeconds_;
    ActionButton* suspendButton_;
    ActionButton* runButton_;
};

} // namespace dorvane::writes::ui
