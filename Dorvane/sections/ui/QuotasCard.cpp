/*
 * Shows the quota card of a namespace, rebuilt as a whole on each change of the model, and hides
 * itself while the model has nothing to show.
 */
#include "Dorvane/sections/ui/QuotasCard.h"

#include "Dorvane/sections/ui/SectionCardView.h"

#include <QVBoxLayout>

namespace dorvane::sections::ui {

QuotasCard::QuotasCard(std::shared_ptr<ClusterSession> session, QuotasBlock block, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<QuotasModel>(std::move(session), std::move(block)))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    changed_ = model_->changed.connect([this] { render(); });
    // The signal reports later changes only, so the first state is drawn here.
    render();
}

QuotasCard::~QuotasCard() = default;

void QuotasCard::render()
{
    // Deleting a widget also takes it out of its layout; on the first run the pointer is null and
    // this does nothing.
    delete card_;
    card_ = nullptr;
    // Nothing loaded, or no quota: the namespace shows no empty card.
    setVisible(model_->visible());
    if (!model_->visible())
        return;
    card_ = new SectionCardView(model_->card(), {});
    layout()->addWidget(card_);
}

} // namespace dorvane::sections::ui
