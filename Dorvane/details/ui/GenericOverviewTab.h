// The Overview tab of an object without a pod overview: terminating notice, load state, conditions,
// recent warnings, the conditions timeline, the per-kind sections, owners and metadata.
#pragma once

#include "Dorvane/watch/DetailIdentity.h"

#include <QScrollArea>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace dorvane::details {
class GenericDetailModel;
}

namespace dorvane::details::ui {

class GenericOverviewTab : public QScrollArea {
    Q_OBJECT
public:
    /// `kindSections` makes the per-kind sections for the current load; it may make none.
    using SectionsFactory = std::function<QWidget*(QWidget* parent)>;

    GenericOverviewTab(GenericDetailModel& model, SectionsFactory kindSections, QWidget* parent = nullptr);
    ~GenericOverviewTab() override;

    /// Rebuilds the blocks from the model; the scroll position and the open groups of the same
    /// selection are kept.
    void render();

private:
    GenericDetailModel& model_;
    SectionsFactory kindSections_;
    QWidget* column_ = nullptr;
    watch::DetailIdentity shownIdentity_;
    bool metadataExpanded_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::details::ui
