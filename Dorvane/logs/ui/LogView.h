// The Logs tab of a pod: reads the cluster session (its client and context) and hands a plain
// description of the pod to the log viewer, which streams by itself while it is shown.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::logs {
class LogSurfaceModel;
}

namespace dorvane::logs::ui {

class LogSurface;

class LogView : public QWidget {
    Q_OBJECT
public:
    /// `containerNames`: the pod's containers, then its init containers.
    LogView(ClusterSession& session, std::string podName, std::string namespaceName,
            std::vector<std::string> containerNames, QWidget* parent = nullptr);
    ~LogView() override;

    LogSurface* surface() const { return surface_; }
    const std::shared_ptr<LogSurfaceModel>& model() const { return model_; }

private:
    void readSession();

    ClusterSession& session_;
    std::shared_ptr<LogSurfaceModel> model_;
    LogSurface* surface_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::logs::ui
