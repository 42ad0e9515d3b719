// The list of a session's port forwards, or an empty state when none runs; rebuilt whenever the
// centre publishes a change, so it follows forwards started or stopped anywhere.
#pragma once

#include "Dorvane/stores/PortForwardCenter.h"

#include <boost/signals2/connection.hpp>

#include <QWidget>

#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace dorvane::ui {

class ForwardRow;

class PortForwardPanelView : public QWidget {
    Q_OBJECT
public:
    explicit PortForwardPanelView(PortForwardCenter& center, QWidget* parent = nullptr);

    const std::vector<ForwardRow*>& rows() const { return rows_; }

    static constexpr int listWidth = 400, listMaxHeight = 420;
    static constexpr int emptyWidth = 340, emptyHeight = 170;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void fitListHeight();

    PortForwardCenter& center_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::vector<ForwardRow*> rows_;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::ui
