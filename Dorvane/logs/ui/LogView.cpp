#include "Dorvane/logs/ui/LogView.h"

#include "Dorvane/logs/LogSurfaceModel.h"
#include "Dorvane/logs/ui/LogSurface.h"
#include "Dorvane/session/ClusterSession.h"

#include <QVBoxLayout>

namespace dorvane::logs::ui {

LogView::LogView(ClusterSession& session, std::string podName, std::string namespaceName,
                 std::vector<std::string> containerNames, QWidget* parent)
    : QWidget(parent), session_(session),
      model_(LogSurfaceModel::create(std::move(podName), std::move(namespaceName), std::move(containerNames)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    surface_ = new LogSurface(model_, this);
    column->addWidget(surface_);
    readSession();
    // A new client object (the session reconnected or rebound) is a new log source.
    connections_.emplace_back(session_.dynamicClientChanged.connect([this] { readSession(); }));
    connections_.emplace_back(session_.currentContextNameChanged.connect([this] { readSession(); }));
}

LogView::~LogView() { connections_.clear(); }

void LogView::readSession()
{
    model_->setContext(session_.currentContextName().value_or(std::string()));
    model_->setClient(session_.dynamicClient());
}

} // namespace dorvane::logs::ui
