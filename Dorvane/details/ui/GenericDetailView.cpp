#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/PodDisplayStatus.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/details/ui/DescribePodView.h"
#include "Dorvane/details/ui/DetailExecCoupling.h"
#include "Dorvane/details/ui/DetailHeaderLayout.h"
#include "Dorvane/details/ui/DetailWidgets.h"
#include "Dorvane/details/ui/EventsTab.h"
#include "Dorvane/details/ui/GenericOverviewTab.h"
#include "Dorvane/logs/ui/LogView.h"
#include "Dorvane/sections/ui/RichDetailSections.h"
#include "Dorvane/stores/ui/NewServicePortForwardButton.h"
#include "Dorvane/writes/ui/DeleteObjectButton.h"
#include "Dorvane/yaml/ui/MetadataEditorButton.h"
#include "Dorvane/yaml/ui/YAMLTabView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::details::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;


} // namespace

// The tabs whose content is built; a tab is offered only when it is here and its kind has it.
std::set<GenericDetailView::Tab> GenericDetailView::builtTabs()
{
    return {Tab::overview, Tab::logs, Tab::exec, Tab::events, Tab::yaml};
}

GenericDetailView::GenericDetailView(std::shared_ptr<ClusterSession> session, std::shared_ptr<std::string> storedTab,
                                     GenericDetailModel::Shown shown, exec::SelectedDetailExecOwner* execOwner,
                                     QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<GenericDetailModel>(std::move(session), std::move(storedTab), builtTabs(), std::move(shown))),
      exec_(std::make_unique<DetailExecCoupling>(*model_, execOwner, this))
{
    setAccessibleName("Inspector");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header_ = new DetailHeaderLayout(header);
    header_->setContentsMargins(16, 12, 16, 12);
    header_->setSpacing(8);
    auto* identityBox = new QWidget(header);
    auto* identity = new QVBoxLayout(identityBox);
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setSpacing(4);
    // One line: a long name ends in an ellipsis, and the tooltip holds all of it.
    name_ = new components::ui::ElidedTextLabel(QString(), DesignTokens::title3MonoSemibold(), SystemColor::primary,
                                                Qt::ElideRight, header);
    name_->setAccessibleName("Object name");
    name_->setSelectable(true);
    name_->setTextFormat(Qt::PlainText);
    identity->addWidget(name_);
    auto* subtitle = new QHBoxLayout;
    subtitle->setSpacing(4);
    kindLabel_ = new TokenLabel(QString(), DesignTokens::calloutMono(), SystemColor::secondary, header);
    kindLabel_->setAccessibleName("Kind");
    apiVersionLabel_ = new TokenLabel(QString(), DesignTokens::calloutMono(), SystemColor::tertiary, header);
    apiVersionLabel_->setAccessibleName("API version");
    namespaceLabel_ = new TokenLabel(QString(), DesignTokens::calloutMono(), SystemColor::secondary, header);
    namespaceLabel_->setAccessibleName("Namespace");
    subtitle->addWidget(kindLabel_);
    subtitle->addWidget(apiVersionLabel_);
    subtitle->addWidget(namespaceLabel_);
    subtitle->addStretch(1);
    identity->addLayout(subtitle);
    statusChip_ = new components::ui::StatusChip(QString(), components::StatusSeverity::unknown, header);
    statusChip_->setAccessibleName("Pod status");
    identity->addWidget(statusChip_, 0, Qt::AlignLeft);
    header_->addWidget(identityBox);
    layout->addWidget(header);

    tabBar_ = new QTabBar(this);
    tabBar_->setAccessibleName("View");
    tabBar_->setDocumentMode(true);
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    // Five tabs fit the inspector's narrowest width whole; no scroll arrows hide the last ones.
    tabBar_->setUsesScrollButtons(false);
    tabBar_->setElideMode(Qt::ElideRight);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(12, 0, 12, 0);
    tabRow->addWidget(tabBar_);
    tabRow->addStretch(1);
    layout->addLayout(tabRow);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setForegroundRole(QPalette::Mid);
    layout->addWidget(rule);

    contentLayout_ = new QVBoxLayout;
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(contentLayout_, 1);

    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        if (syncingTabs_ || index < 0)
            return;
        // Leaving the YAML tab drops its draft: ask first, and stay when refused.
        if (!editing::ui::YAMLTabView::confirmLeaving(content_)) {
            syncTabBar();
            return;
        }
        model_->selectTab(tabBar_->tabText(index).toStdString());
    });
    connections_.emplace_back(model_->tabChanged.connect([this] {
        exec_->tabSelected(model_->selectedTab());
        syncTabBar();
        syncContent();
        Q_EMIT tabsChanged();
    }));
    connections_.emplace_back(model_->changed.connect([this] {
        renderHeader();
        syncContent();
        syncLoadedYaml();
        syncWriteControls();
    }));
    renderHeader();
    syncTabBar();
    syncContent();
}

GenericDetailView::~GenericDetailView()
{
    // The tabs observe the model: they go first.
    connections_.clear();
    delete content_;
    content_ = nullptr;
}

void GenericDetailView::showObject(GenericDetailModel::Shown shown) { model_->show(std::move(shown)); }

exec::SelectedDetailExecOwner& GenericDetailView::execOwner() const { return exec_->owner(); }

const client::JSONValue* GenericDetailView::loadedObject() const
{
    const auto* loaded = model_->loaded();
    return loaded ? &loaded->object : nullptr;
}

const std::string* GenericDetailView::loadedBody() const
{
    const auto* loaded = model_->loaded();
    return loaded ? &loaded->data : nullptr;
}

void GenericDetailView::renderHeader()
{
    const auto& row = model_->row();
    const auto& kind = model_->kind();
    name_->setFullText(QString::fromStdString(row.name));
    name_->setAccessibleName("Object name");
    kindLabel_->setText(QString::fromStdString(kind.kind));
    apiVersionLabel_->setText(QString::fromStdString(kind.apiVersion()));
    namespaceLabel_->setVisible(row.namespaceName.has_value());
    namespaceLabel_->setText(row.namespaceName ? QStringLiteral("\u00b7 ") + QString::fromStdString(*row.namespaceName)
                                               : QString());
    // The controls name one object: another selection, other verbs or other ports on offer make
    // them anew.
    const WriteControlsKey controlsKey{model_->identity(), kind.verbs, model_->forwardablePorts()};
    if (controlsKey != writeControlsKey_) {
        writeControlsKey_ = controlsKey;
        metadataButton_ = nullptr;
        delete writeControls_;
        writeControls_ = createWriteControls();
        header_->setControls(writeControls_);
    }
    const auto* pod = model_->pod();
    statusChip_->setVisible(pod != nullptr);
    if (pod) {
        const auto status = components::PodDisplayStatus::of(*pod);
        statusChip_->setStatus(QString::fromStdString(status.text), status.severity);
    }
}

void GenericDetailView::syncTabBar()
{
    syncingTabs_ = true;
    const auto tabs = model_->availableTabs();
    bool same = tabBar_->count() == static_cast<int>(tabs.size());
    for (int i = 0; same && i < tabBar_->count(); ++i)
        same = tabBar_->tabText(i) == qs(GenericDetailModel::tabName(tabs[static_cast<std::size_t>(i)]));
    if (!same) {
        while (tabBar_->count() > 0)
            tabBar_->removeTab(0);
        for (const auto tab : tabs)
            tabBar_->addTab(qs(GenericDetailModel::tabName(tab)));
    }
    const auto selected = model_->selectedTab();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i] == selected)
            tabBar_->setCurrentIndex(static_cast<int>(i));
    }
    syncingTabs_ = false;
}

void GenericDetailView::syncContent()
{
    const auto* pod = model_->pod();
    const ContentKey key{model_->selectedTab(), model_->identity(), pod != nullptr};
    if (contentKey_ == key) {
        if (auto* overview = qobject_cast<DescribePodView*>(content_); overview && pod)
            overview->setPod(*pod);
        if (auto* yaml = qobject_cast<editing::ui::YAMLTabView*>(content_))
            yaml->setLoaded(loadedObject() ? std::optional(*loadedObject()) : std::nullopt,
                            loadedBody() ? std::optional(*loadedBody()) : std::nullopt, loadFailure());
        return;
    }
    contentKey_ = key;
    delete content_;
    content_ = nullptr;
    switch (key.tab) {
    case Tab::overview: content_ = createOverviewTab(); break;
    case Tab::events: content_ = createEventsTab(); break;
    case Tab::logs: content_ = createLogsTab(); break;
    case Tab::yaml: content_ = createYamlTab(); break;
    case Tab::exec: content_ = createExecTab(); break;
    }
    if (content_)
        contentLayout_->addWidget(content_);
}

QWidget* GenericDetailView::createOverviewTab()
{
    if (const auto* pod = model_->pod())
        return new DescribePodView(model_->sharedSession(), *pod, this);
    return new GenericOverviewTab(*model_, [this](QWidget* parent) { return createKindSections(parent); }, this);
}

QWidget* GenericDetailView::createEventsTab() { return new EventsTab(*model_, this); }

QWidget* GenericDetailView::createLogsTab()
{
    // Logs can start from the pod the table supplied, before the object load completes; until a pod
    // with containers is known the tab shows the load's failure or its progress.
    auto* host = new QWidget(this);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto fill = [this, host, layout] {
        // A streaming log view stays, whatever the object's later loads say.
        if (host->property("shownState").toString() == QLatin1String("logs"))
            return;
        const auto& row = model_->row();
        const auto names = model_->containerNames();
        const auto failure = model_->loadFailure();
        const bool showsLogs = row.namespaceName && (model_->loaded() || model_->pod()) && !names.empty();
        // Rebuild only when what the tab shows changes: other changes of the model would otherwise
        // replace the banner under the pointer and the focus of whoever is about to press Retry.
        const QString shown = showsLogs ? QStringLiteral("logs")
                              : failure ? QStringLiteral("failure:") + QString::fromStdString(*failure)
                                        : QStringLiteral("progress");
        if (host->property("shownState").toString() == shown)
            return;
        host->setProperty("shownState", shown);
        while (auto* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        layout->setContentsMargins(0, 0, 0, 0);
        if (showsLogs) {
            layout->addWidget(new logs::ui::LogView(model_->session(), row.name, *row.namespaceName, names, host));
        } else if (failure) {
            layout->setContentsMargins(16, 16, 16, 16);
            layout->addWidget(failureBanner(QString::fromStdString(*failure), "Retry", "Retry loading the object",
                                            [this] { model_->retryLoad(); }, host));
            layout->addStretch(1);
        } else {
            auto* progress = new QProgressBar(host);
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            layout->addWidget(progress, 0, Qt::AlignCenter);
        }
    };
    fill();
    auto connection = std::make_shared<boost::signals2::scoped_connection>(model_->changed.connect(fill));
    QObject::connect(host, &QObject::destroyed, [connection] { connection->disconnect(); });
    return host;
}

QWidget* GenericDetailView::createYamlTab()
{
    const client::JSONValue* object = loadedObject();
    const std::string* body = loadedBody();
    return new editing::ui::YAMLTabView(sharedSession(), kind(), row(),
                                        object ? std::optional(*object) : std::nullopt,
                                        body ? std::optional(*body) : std::nullopt, loadFailure(), this);
}

void GenericDetailView::syncLoadedYaml()
{
    auto* yaml = qobject_cast<editing::ui::YAMLTabView*>(content_);
    if (!yaml)
        return;
    const client::JSONValue* object = loadedObject();
    const std::string* body = loadedBody();
    yaml->setLoaded(object ? std::optional(*object) : std::nullopt, body ? std::optional(*body) : std::nullopt,
                    loadFailure());
}

QWidget* GenericDetailView::createExecTab() { return exec_->createTab(this); }

QWidget* GenericDetailView::createWriteControls()
{
    const auto& verbs = kind().verbs;
    const bool updates = std::find(verbs.begin(), verbs.end(), "update") != verbs.end();
    const bool deletes = std::find(verbs.begin(), verbs.end(), "delete") != verbs.end();
    // A forward is aimed at one namespace's object: without a namespace there is none to aim at.
    const auto& namespaceName = row().namespaceName;
    const bool forwardsPod = namespaceName && kind().isCorePods();
    const bool forwardsService = namespaceName && kind().group.empty() && kind().resource == "services";
    if (!updates && !deletes && !forwardsPod && !forwardsService)
        return nullptr;
    const auto& meta = row().metadata;
    auto* controls = new QWidget(this);
    // The buttons keep their titles whole: a line too narrow for them all wraps.
    auto* layout = new components::ui::FlowLayout(4, controls);
    layout->setContentsMargins(0, 0, 0, 0);
    if (forwardsPod)
        layout->addWidget(new dorvane::ui::NewPortForwardButton(sharedSession(), *namespaceName, row().name,
                                                                model_->forwardablePorts(), controls));
    if (forwardsService)
        layout->addWidget(new dorvane::ui::NewServicePortForwardButton(sharedSession(), *namespaceName, row().name,
                                                                       model_->forwardablePorts(), controls));
    if (updates) {
        metadataButton_ = new editing::ui::MetadataEditorButton(sharedSession(), kind(), row().namespaceName, row().name,
                                                                {}, {}, controls);
        layout->addWidget(metadataButton_);
        syncWriteControls();
    }
    if (deletes)
        layout->addWidget(new writes::ui::DeleteObjectButton(sharedSession(), kind(), row().namespaceName, row().name,
                                                             meta ? meta->uid : std::nullopt, controls));
    return controls;
}

// The same object reloaded: the editor opens on its current labels and annotations.
void GenericDetailView::syncWriteControls()
{
    if (!metadataButton_)
        return;
    editing::ui::MetadataEditorButton::Map labels;
    editing::ui::MetadataEditorButton::Map annotations;
    if (const auto& meta = row().metadata) {
        labels.insert(meta->labels.begin(), meta->labels.end());
        annotations.insert(meta->annotations.begin(), meta->annotations.end());
    }
    metadataButton_->setMetadata(std::move(labels), std::move(annotations));
}

// One sections widget for the view's life, moved into each new overview column: its live cards and
// revealed values carry over while the same object is drawn again.
QWidget* GenericDetailView::createKindSections(QWidget* parent)
{
    if (!kindSections_)
        kindSections_ = new sections::ui::RichDetailSections(sharedSession(), parent);
    else
        kindSections_->setParent(parent);
    const auto* loaded = model_->loaded();
    kindSections_->setInputs(kind(), row(), loaded ? std::optional<std::string>(loaded->data) : std::nullopt,
                             model_->loadKey());
    return kindSections_;
}

} // namespace dorvane::details::ui
