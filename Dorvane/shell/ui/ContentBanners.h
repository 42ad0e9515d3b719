// The banners over a connected window's table, stacked in this order while each applies: why the
// selected pod is not shown (with the action that brings it back and "Clear selection"), and that
// the server forbade listing the namespaces.
#pragma once

#include "Dorvane/shell/WindowSelection.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace dorvane::shell::ui {

class ContentBanners : public QWidget {
    Q_OBJECT
public:
    /// `clearFilter` empties the pods' text filter. `selection` must outlive the view.
    ContentBanners(WindowSelection& selection, std::function<void()> clearFilter, QWidget* parent = nullptr);
    ~ContentBanners() override;

    /// The pod selection banner's own widget while it is shown; none otherwise.
    QWidget* selectionBanner() const;
    QWidget* namespaceBanner() const;

private:
    void refresh();
    void runAction();

    WindowSelection& selection_;
    std::function<void()> clearFilter_;
    QWidget* selectionBanner_ = nullptr;
    QLabel* selectionText_ = nullptr;
    QPushButton* actionButton_ = nullptr;
    QWidget* namespaceBanner_ = nullptr;
    QLabel* namespaceText_ = nullptr;
    std::optional<PodSelectionBanner> shown_;
    // "Show selected namespace" goes to the namespace of the pod the banner was built for.
    std::optional<std::string> bannerNamespace_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::shell::ui
