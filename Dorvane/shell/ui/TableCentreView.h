// The centre of a connected cluster window: the pod table for the core pods of one namespace, the
// resource table for every other list, over the window's pod browse state, with the table's
// selection and the window's kept as one.
#pragma once

#include "Dorvane/shell/WindowSelection.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QStackedWidget;

namespace dorvane {
class UserDefaults;
}

namespace dorvane::tables {
class PodBrowseState;
}

namespace dorvane::tables::ui {
class PodTableView;
class ResourceTableView;
} // namespace dorvane::tables::ui

namespace dorvane::shell::ui {

class ContentBanners;

class TableCentreView : public QWidget {
    Q_OBJECT
public:
    /// `selection` and `defaults` must outlive the view; the pod browse preferences are `context`'s.
    TableCentreView(WindowSelection& selection, const std::string& context, UserDefaults& defaults,
                    QWidget* parent = nullptr);
    ~TableCentreView() override;

    tables::ui::PodTableView* podTable() const { return podTable_; }
    tables::ui::ResourceTableView* resourceTable() const { return resourceTable_; }
    /// The table the user sees now.
    QWidget* shownTable() const;
    ContentBanners* banners() const { return banners_; }

private:
    void showServingTable();
    void showSelection();
    void tableSelected(const std::string& id);

    WindowSelection& selection_;
    std::unique_ptr<tables::PodBrowseState> podBrowse_;
    ContentBanners* banners_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    tables::ui::PodTableView* podTable_ = nullptr;
    tables::ui::ResourceTableView* resourceTable_ = nullptr;
    bool applying_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::shell::ui
