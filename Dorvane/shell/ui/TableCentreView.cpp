#include "Dorvane/shell/ui/TableCentreView.h"

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/ListedObject.h"
#include "Dorvane/shell/ui/ContentBanners.h"
#include "Dorvane/tables/PodBrowseState.h"
#include "Dorvane/tables/ui/PodTableView.h"
#include "Dorvane/tables/ui/ResourceTableView.h"
#include "Dorvane/yaml/ui/YAMLTabView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

TableCentreView::TableCentreView(WindowSelection& selection, const std::string& context, UserDefaults& defaults,
                                 QWidget* parent)
    : QWidget(parent), selection_(selection)
{
    auto& session = selection_.session();
    // The window's context: the session may not have read its kubeconfig yet.
    podBrowse_ = std::make_unique<tables::PodBrowseState>(context, defaults);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    banners_ = new ContentBanners(selection_, [this] { podBrowse_->setFilter({}); }, this);
    layout->addWidget(banners_);
    stack_ = new QStackedWidget(this);
    podTable_ = new tables::ui::PodTableView(session, *podBrowse_, stack_);
    resourceTable_ = new tables::ui::ResourceTableView(session, defaults, podBrowse_.get(), stack_);
    stack_->addWidget(podTable_);
    stack_->addWidget(resourceTable_);
    layout->addWidget(stack_);

    connect(resourceTable_, &tables::ui::ResourceTableView::selectionChanged, this, [this] {
        if (const auto id = resourceTable_->selection())
            tableSelected(*id);
    });
    // Both tables select pods through the browse state.
    connections_.emplace_back(podBrowse_->selectionChanged.connect([this] {
        if (const auto& pod = podBrowse_->selection())
            tableSelected(pod->uid);
    }));
    for (auto* signal : {&session.activeMainWatcherChanged, &session.selectedKindChanged, &session.namespaceScopeChanged,
                         &session.labelSelectorChanged, &session.fieldSelectorChanged})
        connections_.emplace_back(signal->connect([this] { showServingTable(); }));
    connections_.emplace_back(selection_.changed.connect([this] { showSelection(); }));
    // The filter decides whether the selected pod is shown, and with it the inspector.
    connections_.emplace_back(
        podBrowse_->preferencesChanged.connect([this] { selection_.setPodFilter(podBrowse_->filter()); }));
    selection_.setPodFilter(podBrowse_->filter());
    showServingTable();
    showSelection();
}

TableCentreView::~TableCentreView()
{
    connections_.clear();
    // The tables read the browse state while they go; the window's selection outlives this view.
    delete stack_;
    selection_.setPodFilter({});
}

QWidget* TableCentreView::shownTable() const { return stack_->currentWidget(); }

void TableCentreView::showServingTable()
{
    const bool pods = selection_.session().usesPodWatcher();
    stack_->setCurrentWidget(pods ? static_cast<QWidget*>(podTable_) : resourceTable_);
}

void TableCentreView::tableSelected(const std::string& id)
{
    if (applying_ || selection_.selectedRowID() == id)
        return;
    // Another object drops the inspector's YAML edit: ask first, and keep the row when refused.
    if (!editing::ui::YAMLTabView::confirmLeaving(window())) {
        showSelection();
        return;
    }
    selection_.selectRow(id, false);
}

void TableCentreView::showSelection()
{
    applying_ = true;
    const auto& id = selection_.selectedRowID();
    resourceTable_->setSelection(id);
    // A pod chosen elsewhere (a navigation, a palette hit) becomes the browse state's pod, and a
    // cleared selection clears it.
    std::optional<tables::PodBrowseIdentity> pod;
    if (const auto& selected = selection_.selectedPod())
        pod = tables::PodBrowseIdentity{podBrowse_->context(), selected->id, selected->namespaceName.value_or(""),
                                        selected->name};
    podBrowse_->select(pod);
    applying_ = false;
}

} // namespace dorvane::shell::ui
