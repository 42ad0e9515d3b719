// One release in the inspector column: the header (name, status, "viewing vN", namespace and
// chart), the tab picker, and the overview (history, chart, revision, notes) or a viewer.
#pragma once

#include "Dorvane/helm/HelmRelease.h"

#include <QWidget>

#include <memory>

class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace dorvane::helm {
class HelmModel;
}

namespace dorvane::helm::ui {

class ManifestViewer;
class ValuesViewer;

class ReleaseDetail : public QWidget {
    Q_OBJECT
public:
    ReleaseDetail(std::shared_ptr<HelmModel> model, QWidget* parent = nullptr);

    /// Shows `release` as the model now holds it; called again whenever the model changes.
    void show(const HelmRelease& release);

    const HelmRelease& release() const { return release_; }
    QTabBar* tabBar() const { return tabs_; }
    ValuesViewer* valuesViewer() const { return values_; }
    ManifestViewer* manifestViewer() const { return manifest_; }

private:
    void showHeader();
    void showOverview();
    QWidget* historyCard(QWidget* parent);
    QWidget* payloadSection(QWidget* parent);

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
};

} // namespace dorvane::helm::ui
