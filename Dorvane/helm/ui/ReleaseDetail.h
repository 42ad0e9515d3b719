// One release in the inspector column: the header (name, status, "viewing vN", namespace and
// chart), the tab picker, and the overview (history, chart, revision, notes) or a viewer.
#pragma once

#include "Dorvane/helm/HelmDetailContent.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/HelmRelease.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace dorvane::helm::ui {

class ManifestViewer;
class ValuesViewer;

class ReleaseDetail : public QWidget {
    Q_OBJECT
public:
    ReleaseDetail(std::shared_ptr<HelmModel> model, QWidget* parent = nullptr);

    /// Shows `release` as the model now holds it; called again whenever the model changes. The
    /// header and the overview are built anew only when what they show has changed.
    void show(const HelmRelease& release);

    const HelmRelease& release() const { return release_; }
    QTabBar* tabBar() const { return tabs_; }
    ValuesViewer* valuesViewer() const { return values_; }
    ManifestViewer* manifestViewer() const { return manifest_; }
    /// The overview's scroll area; its widget is replaced whenever the overview is built anew.
    QScrollArea* overviewArea() const { return overview_; }

private:
    // What the overview shows: the history rows, the displayed revision, its payload's state and
    // facts (a payload decoded again gives the same ones), and whether its Secret can be opened.
    struct OverviewInputs {
        std::vector<HelmDetailContent::HistoryRow> history;
        HelmRevision shown;
        std::optional<HelmModel::PayloadState::Case> payloadKind;
        std::string failure;
        std::vector<HelmDetailContent::Fact> chartFacts;
        std::vector<HelmDetailContent::Fact> revisionFacts;
        std::optional<std::string> notes;
        bool opensSecrets = false;
        bool operator==(const OverviewInputs&) const = default;
    };

    void showHeader(const HelmDetailContent& content);
    void showOverview(const HelmDetailContent& content);
    QWidget* historyCard(const HelmDetailContent& content, QWidget* parent);
    QWidget* payloadSection(const OverviewInputs& shown, QWidget* parent);

    std::shared_ptr<HelmModel> model_;
    HelmRelease release_;
    QWidget* header_ = nullptr;
    QVBoxLayout* headerLayout_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QScrollArea* overview_ = nullptr;
    ValuesViewer* values_ = nullptr;
    ManifestViewer* manifest_ = nullptr;
    bool showingTabs_ = false;
    std::optional<HelmDetailContent> shownHeader_;
    std::optional<OverviewInputs> shownOverview_;
};

} // namespace dorvane::helm::ui
