// The inspector of a cluster window until the detail views are plugged in: what identifies the
// selected object.
#pragma once

#include "Dorvane/shell/WindowSelection.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <utility>
#include <vector>

class QLabel;

namespace dorvane::components::ui {
class ContentCard;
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
    /// The label that shows it; none for an unknown key.
    QLabel* valueLabel(const QString& key) const;
    QString title() const;

private:
    void refresh();

    WindowSelection& selection_;
    components::ui::TokenLabel* title_ = nullptr;
    components::ui::ContentCard* card_ = nullptr;
    std::vector<std::pair<QString, QLabel*>> values_;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::shell::ui
