// The card of a related-objects list: its title with the count, then "Loading…", the list's
// message, the empty text or up to twelve rows that open their object.
#pragma once

#include "Dorvane/components/ui/LiveContentCard.h"
#include "Dorvane/sections/RelatedObjectsModel.h"

#include <memory>

class QVBoxLayout;

namespace dorvane::sections::ui {

class RelatedObjectsCard : public components::ui::LiveContentCard {
    Q_OBJECT
public:
    RelatedObjectsCard(std::shared_ptr<ClusterSession> session, RelatedObjectsBlock block, QWidget* parent = nullptr);
    ~RelatedObjectsCard() override;

    void setBlock(RelatedObjectsBlock block) { model_->setBlock(std::move(block)); }
    const RelatedObjectsModel& model() const { return *model_; }

protected:
    // Holds its list while on screen; the multiplexer keeps it warm for a while after.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render() override;

    std::unique_ptr<RelatedObjectsModel> model_;
    RelatedObjectsModel::Display shown_;
    bool rendered_ = false;
    bool stale_ = false;
};

} // namespace dorvane::sections::ui
