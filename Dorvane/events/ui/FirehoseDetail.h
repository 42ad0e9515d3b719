// The inspector of a cluster window while it shows the event stream: the selected event in full
// (its message, object, timing and provenance), with a link that opens the involved object. It
// follows the model's selection, buffer and rows, so a newer version of the event shows at once.
#pragma once

#include "Dorvane/events/FirehoseEvent.h"

#include <QElapsedTimer>
#include <QScrollArea>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace dorvane::events {
class FirehoseModel;
}

namespace dorvane::events::ui {

class FirehoseDetail : public QScrollArea {
    Q_OBJECT
public:
    explicit FirehoseDetail(std::shared_ptr<FirehoseModel> model, QWidget* parent = nullptr);
    ~FirehoseDetail() override;

private:
    void rebuild();
    FirehoseEventPtr selectedEvent() const;

    std::shared_ptr<FirehoseModel> model_;
    FirehoseEventPtr shown_;
    QElapsedTimer builtAt_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::events::ui
