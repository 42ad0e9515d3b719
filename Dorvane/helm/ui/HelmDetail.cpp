#include "Dorvane/helm/ui/HelmDetail.h"

#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/ui/ReleaseDetail.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace dorvane::helm::ui {

HelmDetail::HelmDetail(std::shared_ptr<HelmModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    setAccessibleName("Release detail");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    empty_ = new components::ui::EmptyState(
        {"No release selected", "shippingbox", "Select a Helm release to see its history, values, and manifest.", false},
        pages_);
    pages_->addWidget(empty_);
    detail_ = new ReleaseDetail(model_, pages_);
    pages_->addWidget(detail_);
    layout->addWidget(pages_);
    // A burst of model changes (a list and its prefetch, say) is drawn once, after it.
    auto queue = [this] {
        if (refreshQueued_)
            return;
        refreshQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshQueued_ = false;
            refresh();
        });
    };
    for (auto* signal : {&model_->stateChanged, &model_->summariesChanged, &model_->payloadsChanged,
                         &model_->selectionChanged, &model_->detailTabChanged, &model_->valuesSourceChanged})
        connections_.emplace_back(signal->connect(queue));
    refresh();
}

HelmDetail::~HelmDetail() = default;

ReleaseDetail* HelmDetail::releaseDetail() const { return pages_->currentWidget() == detail_ ? detail_ : nullptr; }

void HelmDetail::refresh()
{
    const HelmRelease* release = model_->selectedRelease();
    if (!release) {
        pages_->setCurrentWidget(empty_);
        load_.restart(std::nullopt, std::nullopt, "helm payload");
        return;
    }
    const HelmRevision shown = model_->displayedRevision(*release);
    const std::string key = shown.uid + "|" + std::to_string(model_->payloadRetries());
    if (load_.changes(key))
        load_.restart(key, model_->loadPayload(shown), "helm payload");
    detail_->show(*release);
    pages_->setCurrentWidget(detail_);
}

} // namespace dorvane::helm::ui
