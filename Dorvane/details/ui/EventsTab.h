// The Events tab: every Event about the object, newest first, or why there are none.
#pragma once

#include <QScrollArea>

#include <boost/signals2/connection.hpp>

namespace dorvane::details {
class GenericDetailModel;
}

namespace dorvane::details::ui {

class EventsTab : public QScrollArea {
    Q_OBJECT
public:
    explicit EventsTab(GenericDetailModel& model, QWidget* parent = nullptr);
    ~EventsTab() override;

    void render();

private:
    GenericDetailModel& model_;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::details::ui
