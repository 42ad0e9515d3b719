// Condition transitions as a vertical timeline, in the order given: a rail with one dot per entry in
// its tint, connectors between the dots, and beside each dot what changed and how long ago.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Platform/kube/Iso8601.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace dorvane::components::ui {

class ConditionTimelineView : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString id; // unique within the entries
        QString type;
        QString status;
        std::optional<QString> reason = {};
        std::optional<QString> message = {};
        std::optional<kube::Timestamp> time = {};
        SystemColor tint = SystemColor::secondary;
    };

    explicit ConditionTimelineView(std::vector<Entry> entries, QWidget* parent = nullptr);

    const std::vector<Entry>& entries() const { return entries_; }
    // The row of each entry, in order; each is one accessibility element.
    const std::vector<QWidget*>& rows() const { return rows_; }

    // What a row shows for an entry without a time: there is no moment to count from.
    static QString missingTimeText();

private:
    std::vector<Entry> entries_;
    std::vector<QWidget*> rows_;
};

} // namespace dorvane::components::ui
