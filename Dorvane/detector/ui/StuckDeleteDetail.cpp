#include "Dorvane/detector/ui/StuckDeleteDetail.h"

#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/StuckObjectDetailContent.h"
#include "Dorvane/detector/StuckObjectDetailModel.h"
#include "Dorvane/detector/ui/StuckObjectDetailView.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvane::detector::ui {

using components::ui::qs;

StuckDeleteDetail::StuckDeleteDetail(std::shared_ptr<StuckDeleteModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setAccessibleName("Terminating object");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    nothing_ = new components::ui::EmptyState(
        {qs(std::string(StuckObjectDetailContent::nothingSelectedTitle)), "square.dashed",
         qs(std::string(StuckObjectDetailContent::nothingSelectedDescription))},
        pages_);
    pages_->addWidget(nothing_);
    scroll_ = new QScrollArea(pages_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_->addWidget(scroll_);
    layout->addWidget(pages_);
    connections_.emplace_back(model_->changed.connect([this] { follow(); }));
    connections_.emplace_back(model_->selectionChanged.connect([this] { follow(); }));
    follow();
}

StuckDeleteDetail::~StuckDeleteDetail() = default;

void StuckDeleteDetail::follow()
{
    const auto& selected = model_->selectedID();
    if (!selected || !model_->object(*selected)) {
        if (view_) {
            scroll_->takeWidget();
            view_->deleteLater();
            view_ = nullptr;
        }
        pages_->setCurrentWidget(nothing_);
        return;
    }
    if (view_ && view_->detail().objectID() == *selected) {
        view_->refresh();
        return;
    }
    if (view_) {
        scroll_->takeWidget();
        view_->deleteLater();
    }
    view_ = new StuckObjectDetailView(model_, *selected);
    scroll_->setWidget(view_);
    pages_->setCurrentWidget(scroll_);
}

} // namespace dorvane::detector::ui
