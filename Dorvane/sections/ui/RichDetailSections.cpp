/*
 * Keeps the inputs of the selected object and turns them into a section model for the view. New
 * inputs and a change of the context name both end in evaluate, which builds the model again from
 * what is stored. Without a model the whole widget is hidden.
 */
#include "Dorvane/sections/ui/RichDetailSections.h"

#include "Dorvane/components/ui/LocaleDateText.h"
#include "Dorvane/sections/RichDetailSectionModel.h"
#include "Dorvane/sections/ui/SectionsView.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/workloads/WorkloadSectionBuilders.h"

#include <QVBoxLayout>

#include <chrono>

namespace dorvane::sections::ui {

// The view is given the member session_, which is declared and so initialised before it; the
// parameter has been moved from by then.
RichDetailSections::RichDetailSections(std::shared_ptr<ClusterSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), view_(new SectionsView(session_, this))
{
    // The section list knows the workload kinds' builders only once they are registered.
    workloads::registerWorkloadSections();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The Secret identity holds the context: a rebind to another context hides revealed values.
    contextConnection_ = session_->currentContextNameChanged.connect([this] { evaluate(); });
}

RichDetailSections::~RichDetailSections() = default;

void RichDetailSections::setInputs(client::ResourceKind kind, watch::RowItem row, std::optional<std::string> rawJSON,
                                   std::string refreshKey)
{
    // All four inputs are stored before the single evaluation, so no model mixes two objects.
    kind_ = std::move(kind);
    row_ = std::move(row);
    rawJSON_ = std::move(rawJSON);
    refreshKey_ = std::move(refreshKey);
    evaluate();
}

void RichDetailSections::evaluate()
{
    // The context can change before any object was set; there is nothing to build then.
    if (!kind_) {
        view_->setModel(std::nullopt);
        return;
    }
    const RichDetailSectionModel::Input input{
        *kind_,
        row_,
        rawJSON_,
        refreshKey_,
        session_->currentContextName().value_or(""),
        std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now()),
        [](kube::Timestamp time) { return components::ui::localeDateText(time).toStdString(); }};
    auto model = RichDetailSectionModel::build(input);
    // Visibility is read before the model is moved into the view.
    setVisible(model.has_value());
    view_->setObject(kind_, rawJSON_);
    view_->setModel(std::move(model));
}

} // namespace dorvane::sections::ui
