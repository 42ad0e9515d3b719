// The inspector of a cluster window until the detail views are plugged in: what identifies the
// selected object.
#pragma once

#include "Dorvane/shell/WindowSelection.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

class QLabel;

namespace dorvane::shell::ui {

class ObjectSummaryView : public QWidget {
    Q_OBJECT
public:
    explicit ObjectSummaryView(WindowSelection& selection, QWidget* parent = nullptr);
    ~ObjectSummaryView() override;

private:
    void refresh();

    WindowSelection& selection_;
    QLabel* title_ = nullptr;
    QLabel* kind_ = nullptr;
    QLabel* namespace_ = nullptr;
    QLabel* id_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::shell::ui
