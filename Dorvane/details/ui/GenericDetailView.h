// The inspector of a cluster window for one object of any kind: a header with its name, kind, API
// version, namespace (and a pod's status), the tab picker, and the selected tab's content. Its loads
// and decisions are the GenericDetailModel's.
//
// Other parts of the application fill their places here: each tab's content, the header's write
// controls and the per-kind sections of the Overview tab have one private factory each. A tab whose
// factory is not filled yet is not offered (see builtTabs in the .cpp).
#pragma once

#include "Dorvane/details/GenericDetailModel.h"

#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QTabBar;
class QVBoxLayout;

namespace dorvane::components::ui {
class ElidedTextLabel;
class StatusChip;
class TokenLabel;
} // namespace dorvane::components::ui

namespace dorvane::sections::ui {
class RichDetailSections;
}

namespace dorvane::editing::ui {
class MetadataEditorButton;
}

namespace dorvane::exec {
class SelectedDetailExecOwner;
}

namespace dorvane::details::ui {

class DetailExecCoupling;
class DetailHeaderLayout;

class GenericDetailView : public QWidget {
    Q_OBJECT
public:
    using Tab = GenericDetailModel::Tab;

    /// `storedTab` is the window's chosen tab, shared by its detail views; `execOwner` is the window's
    /// exec shell owner (none: the view keeps a shell of its own while it is shown).
    GenericDetailView(std::shared_ptr<ClusterSession> session, std::shared_ptr<std::string> storedTab,
                      GenericDetailModel::Shown shown, exec::SelectedDetailExecOwner* execOwner = nullptr,
                      QWidget* parent = nullptr);
    ~GenericDetailView() override;

    /// Another row, or a new version of the shown one.
    void showObject(GenericDetailModel::Shown shown);

    // What the hosted tabs and controls read.
    GenericDetailModel& model() const { return *model_; }
    ClusterSession& session() const { return model_->session(); }
    const std::shared_ptr<ClusterSession>& sharedSession() const { return model_->sharedSession(); }
    const client::ResourceKind& kind() const { return model_->kind(); }
    const watch::RowItem& row() const { return model_->row(); }
    watch::DetailIdentity identity() const { return model_->identity(); }
    /// The loaded object's JSON and its body as received; none while nothing is loaded.
    const client::JSONValue* loadedObject() const;
    const std::string* loadedBody() const;
    std::optional<std::string> loadFailure() const { return model_->loadFailure(); }
    const kube::Pod* pod() const { return model_->pod(); }
    std::vector<std::string> containerNames() const { return model_->containerNames(); }

    QTabBar* tabBar() const { return tabBar_; }
    /// The content of the selected tab.
    QWidget* tabContent() const { return content_; }
    /// The exec owner the view uses: the window's, else its own.
    exec::SelectedDetailExecOwner& execOwner() const;

Q_SIGNALS:
    /// The offered or selected tabs changed (for the window's menu commands).
    void tabsChanged();

private:
    // Builds the selected tab's content anew when the tab, the selection or the presence of a
    // pod changes; keeps it otherwise.
    void syncContent();
    void syncTabBar();
    void renderHeader();
    // Keeps the YAML tab on the latest load of its object, and the metadata button on the shown row.
    void syncLoadedYaml();
    void syncWriteControls();

    QWidget* createOverviewTab();
    QWidget* createEventsTab();
    /// Filled with the pod log view.
    QWidget* createLogsTab();
    QWidget* createYamlTab();
    QWidget* createExecTab();
    /// "Forward Port" for a core pod or Service, the metadata editor when the kind's verbs hold
    /// "update", delete when they hold "delete".
    QWidget* createWriteControls();
    /// The per-kind sections of the current load, under the generic overview.
    QWidget* createKindSections(QWidget* parent);
    static std::set<Tab> builtTabs();

    std::unique_ptr<GenericDetailModel> model_;
    std::unique_ptr<DetailExecCoupling> exec_;
    DetailHeaderLayout* header_ = nullptr;
    components::ui::ElidedTextLabel* name_ = nullptr;
    components::ui::TokenLabel* kindLabel_ = nullptr;
    components::ui::TokenLabel* apiVersionLabel_ = nullptr;
    components::ui::TokenLabel* namespaceLabel_ = nullptr;
    components::ui::StatusChip* statusChip_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* writeControls_ = nullptr;
    struct WriteControlsKey {
        watch::DetailIdentity identity;
        std::vector<std::string> verbs;
        std::vector<ForwardablePort> ports;
        bool operator==(const WriteControlsKey&) const = default;
    };
    std::optional<WriteControlsKey> writeControlsKey_;
    QWidget* content_ = nullptr;
    editing::ui::MetadataEditorButton* metadataButton_ = nullptr; // inside writeControls_
    struct ContentKey {
        Tab tab;
        watch::DetailIdentity identity;
        bool podOverview;
        bool operator==(const ContentKey&) const = default;
    };
    std::optional<ContentKey> contentKey_;
    bool syncingTabs_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    QPointer<sections::ui::RichDetailSections> kindSections_;
};

} // namespace dorvane::details::ui
