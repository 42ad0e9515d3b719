// The namespace dashboard of a Namespace's Overview: the pods, top consumers, warnings and restarts
// cards, one under the other, each polling by itself while shown.
#pragma once

#include "Dorvane/dashboard/DashboardPoll.h"

#include <QWidget>

#include <memory>
#include <string>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::dashboard::ui {

class NamespaceDashboard : public QWidget {
    Q_OBJECT
public:
    /// `sleep` is a test seam for the cards' wait between polls; empty means 15 s of real time.
    NamespaceDashboard(std::shared_ptr<ClusterSession> session, std::string namespaceName, QWidget* parent = nullptr,
                       DashboardPoll::SleepFunction sleep = {});
};

} // namespace dorvane::dashboard::ui
