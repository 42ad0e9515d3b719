// The inspector of a cluster window until the detail views are plugged in: what identifies the
// selected object.
#pragma once

#include "Dorvane/shell/WindowSelection.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <vector>

namespace dorvane::components::ui {
class ContentCard;
class KeyValueRow;
class TokenLabel;
} // namespace dorvane::components::ui

namespace dorvane::shell::ui {

class ObjectSummaryView : public QWidget {
    Q_OBJECT
public:
    explicit ObjectSummaryView(WindowSelection& selection, QWidget* parent = nullptr);
    ~ObjectSummaryView() override;

    /// The value the row of that key shows; empty for an unknown key.
    QString value(const QString& key) const;
    QString title() const;

private:
    void refresh();

    WindowSelection& selection_;
    components::ui::TokenLabel* title_ = nullptr;
    components::ui::ContentCard* card_ = nullptr;
    std::vector<components::ui::KeyValueRow*> rows_;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::shell::ui
