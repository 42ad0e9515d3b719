// One Event in the inspector: its symbol, reason, repeat count and age on one line, the message
// below. Read as one element.
#pragma once

#include "Platform/kube/models/Event.h"

#include <QWidget>

namespace dorvane::details::ui {

class EventRow : public QWidget {
    Q_OBJECT
public:
    explicit EventRow(const kube::Event& event, QWidget* parent = nullptr);
};

} // namespace dorvane::details::ui
