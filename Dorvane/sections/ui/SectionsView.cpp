/*
 * Turns a SectionModel into a vertical column of widgets and decides, on each new model, which of
 * them survive. setModel compares the incoming model with the current one: an equal model only
 * refreshes the action cards, a different one goes through render. There, SectionCard and banner
 * blocks are built anew and tracked in fixed_, while the other blocks go through reuseOrCreate,
 * which matches them to the cards in live_ by block type and position among that type. setObject
 * stores the kind and raw JSON that the action cards need, so it has to run before the setModel
 * call it belongs to.
 */
#include "Dorvane/sections/ui/SectionsView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/MetricsSparklineCard.h"
#include "Dorvane/components/ui/NodePressureCard.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/dashboard/ui/NamespaceDashboard.h"
#include "Dorvane/sections/ui/ActionsCard.h"
#include "Dorvane/sections/ui/EndpointsCard.h"
#include "Dorvane/sections/ui/QuotasCard.h"
#include "Dorvane/sections/ui/RelatedObjectsCard.h"
#include "Dorvane/sections/ui/SectionCardView.h"
#include "Dorvane/session/ClusterSession.h"

#include <QVBoxLayout>

namespace dorvane::sections::ui {

SectionsView::SectionsView(std::shared_ptr<ClusterSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
}

// The column's widgets are children of this one, so Qt deletes them; fixed_ and live_ hold plain
// pointers that do nothing on destruction.
SectionsView::~SectionsView() = default;

void SectionsView::setObject(std::optional<client::ResourceKind> kind, std::optional<std::string> rawJSON)
{
    kind_ = std::move(kind);
    rawJSON_ = std::move(rawJSON);
}

void SectionsView::setModel(std::optional<SectionModel> model)
{
    // Two missing models also compare equal; live_ is empty then, so the loop does nothing.
    if (model == model_) {
        // The same sections over a newer body: the write controls still take the newer body.
        for (const auto& card : live_)
            if (const auto* actions = std::get_if<ActionsBlock>(&card.block))
                static_cast<ActionsCard*>(card.widget)->update(*actions, rawJSON_);
        return;
    }
    // Both identities are read before model_ is overwritten. A missing model counts as no
    // identity, so going from an identified Secret to no model and back hides its values on the
    // way.
    const auto previousIdentity = model_ ? model_->identity : std::nullopt;
    const auto nextIdentity = model ? model->identity : std::nullopt;
    // Another Secret (or kind, or context) starts with every value hidden again.
    if (previousIdentity != nextIdentity)
        revealed_.clear();
    model_ = std::move(model);
    render();
}

void SectionsView::render()
{
    // Deleting a widget also takes it out of the column, so the layout loop below meets only the
    // items of live cards.
    for (QWidget* widget : fixed_)
        delete widget;
    fixed_.clear();
    std::vector<LiveCard> previous = std::move(live_);
    live_.clear();
    // Deleting a layout item leaves its widget alone: the live cards stay children of this view
    // and can be added again in the new order.
    while (column_->count() > 0)
        delete column_->takeAt(0);

    if (model_) {
        SectionCardView::Actions actions;
        actions.open = [session = session_](const OpenObjectTarget& target) {
            session->openObject(target.kindID, target.namespaceName, target.rowID, target.name);
        };
        actions.isRevealed = [this](const std::string& key) { return isRevealed(key); };
        // erase returns 0 for a hidden key, which is then inserted; for a shown key it returns 1,
        // and the removal is all that is needed.
        actions.toggleReveal = [this](const std::string& key) {
            if (!revealed_.erase(key))
                revealed_.insert(key);
            // Redrawn after the click that asked for it has finished with its button.
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
        };
        // One counter per block alternative. Blocks in the order metrics, endpoints, metrics get
        // ordinals 0, 0 and 1, so the second metrics card keeps its match even if the endpoints
        // block disappears.
        std::vector<std::size_t> ordinals(std::variant_size_v<SectionBlock>, 0);
        for (const auto& block : model_->blocks) {
            QWidget* widget = nullptr;
            if (const auto* card = std::get_if<SectionCard>(&block)) {
                widget = new SectionCardView(*card, actions);
                fixed_.push_back(widget);
            } else if (const auto* banner = std::get_if<BannerItem>(&block)) {
                auto* label = new components::ui::TokenLabel(QString::fromStdString(banner->text),
                                                             components::ui::DesignTokens::callout(),
                                                             components::SystemColor::primary);
                widget = new components::ui::StatusBanner(banner->severity, true, label);
                fixed_.push_back(widget);
            } else if (std::holds_alternative<ActionsBlock>(block) && !kind_) {
                continue; // nothing to write to without the object's kind
            } else {
                widget = reuseOrCreate(block, ordinals[block.index()]++, previous, live_);
            }
            column_->addWidget(widget);
        }
    }
    // What is left was not claimed by reuseOrCreate: refused cards, cards whose block is gone, and
    // an ActionsCard whose kind is no longer set. Without a model that is every live card.
    for (auto& unused : previous)
        delete unused.widget;
}

// Moves a matching card from previous to next, or builds a new one, so an old widget is either
// kept in next or left for render to delete, not both.
QWidget* SectionsView::reuseOrCreate(const SectionBlock& block, std::size_t ordinal, std::vector<LiveCard>& previous,
                                     std::vector<LiveCard>& next)
{
    for (auto it = previous.begin(); it != previous.end(); ++it) {
        if (it->type != block.index() || it->ordinal != ordinal)
            continue;
        QWidget* widget = it->widget;
        bool reused = true;
        if (const auto* related = std::get_if<RelatedObjectsBlock>(&block))
            static_cast<RelatedObjectsCard*>(widget)->setBlock(*related);
        else if (const auto* endpoints = std::get_if<EndpointsBlock>(&block))
            static_cast<EndpointsCard*>(widget)->setBlock(*endpoints);
        else if (const auto* quotas = std::get_if<QuotasBlock>(&block))
            static_cast<QuotasCard*>(widget)->setBlock(*quotas);
        else if (const auto* actions = std::get_if<ActionsBlock>(&block)) {
            // accepts is asked before update, so a card that cannot take the new block is not
            // changed by it.
            auto* card = static_cast<ActionsCard*>(widget);
            reused = card->accepts(*actions);
            if (reused)
                card->update(*actions, rawJSON_);
        } else
            reused = it->block == block; // usage, pressure and dashboard cards poll one target for good
        // A refused card stays in previous and a new one is built. No other entry can match, as
        // the pair of type and ordinal is unique in the list.
        if (!reused)
            break;
        next.push_back({block.index(), ordinal, block, widget});
        previous.erase(it);
        return widget;
    }
    QWidget* widget = createLive(block);
    next.push_back({block.index(), ordinal, block, widget});
    return widget;
}

// The new widget has no parent until render adds it to the column. A block that fails every test
// here is taken for a NodePressureBlock, and std::get throws if it is not one.
QWidget* SectionsView::createLive(const SectionBlock& block)
{
    if (const auto* related = std::get_if<RelatedObjectsBlock>(&block))
        return new RelatedObjectsCard(session_, *related);
    if (const auto* endpoints = std::get_if<EndpointsBlock>(&block))
        return new EndpointsCard(session_, *endpoints);
    if (const auto* quotas = std::get_if<QuotasBlock>(&block))
        return new QuotasCard(session_, *quotas);
    if (const auto* metrics = std::get_if<MetricsBlock>(&block))
        return new components::ui::MetricsSparklineCard(
            session_->metricsPollSource(), metrics->node ? components::MetricsSparklineModel::Target::node(metrics->name)
                                    : components::MetricsSparklineModel::Target::pod(metrics->namespaceName, metrics->name));
    if (const auto* dashboard = std::get_if<NamespaceDashboardBlock>(&block))
        return new dashboard::ui::NamespaceDashboard(session_, dashboard->namespaceName);
    // kind_ is set here, because render skips an ActionsBlock without it.
    if (const auto* actions = std::get_if<ActionsBlock>(&block))
        return new ActionsCard(session_, *kind_, *actions, rawJSON_);
    const auto& pressure = std::get<NodePressureBlock>(block);
    return new components::ui::NodePressureCard(session_->metricsPollSource(), pressure.nodeName, pressure.allocatable);
}

} // namespace dorvane::sections::ui
