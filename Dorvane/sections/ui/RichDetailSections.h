// The per-kind sections under the generic overview: picks, decodes and draws the sections of the
// selected object, or nothing for a kind without any.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/RowItem.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::sections::ui {

class SectionsView;

class RichDetailSections : public QWidget {
    Q_OBJECT
public:
    explicit RichDetailSections(std::shared_ptr<ClusterSession> session, QWidget* parent = nullptr);
    ~RichDetailSections() override;

    /// The selected object: its kind, row, loaded body (none while loading) and the load's key.
    void setInputs(client::ResourceKind kind, watch::RowItem row, std::optional<std::string> rawJSON,
                   std::string refreshKey);
    SectionsView* sectionsView() const { return view_; }

private:
    void evaluate();

    std::shared_ptr<ClusterSession> session_;
    std::optional<client::ResourceKind> kind_;
    watch::RowItem row_;
    std::optional<std::string> rawJSON_;
    std::string refreshKey_;
    SectionsView* view_;
    boost::signals2::scoped_connection contextConnection_;
};

} // namespace dorvane::sections::ui
