// The inspector column of the detector mode: the selected object's detail, or "Nothing selected".
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QScrollArea;
class QStackedWidget;

namespace dorvane::detector {
class StuckDeleteModel;
}

namespace dorvane::detector::ui {

class StuckObjectDetailView;

class StuckDeleteDetail : public QWidget {
    Q_OBJECT
public:
    explicit StuckDeleteDetail(std::shared_ptr<StuckDeleteModel> model, QWidget* parent = nullptr);
    ~StuckDeleteDetail() override;

    /// The shown object's detail; none while nothing is selected.
    StuckObjectDetailView* objectDetail() const { return view_; }

private:
    void follow();

    std::shared_ptr<StuckDeleteModel> model_;
    QStackedWidget* pages_ = nullptr;
    QWidget* nothing_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    StuckObjectDetailView* view_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::detector::ui
