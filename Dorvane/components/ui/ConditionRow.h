// One current condition of an object: the embedder's symbol and tint, type, status, reason, the age
// of the last transition at the trailing edge, and the message below. Read as one element.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Platform/kube/Iso8601.h"

#include <QWidget>

#include <optional>

namespace dorvane::components::ui {

class AgeText;

class ConditionRow : public QWidget {
    Q_OBJECT
public:
    struct Condition {
        QString type;
        QString status;
        std::optional<QString> reason = {};
        std::optional<QString> message = {};
        std::optional<kube::Timestamp> lastTransition = {};
        SystemColor tint = SystemColor::secondary;
        QString symbolName = {};
    };

    explicit ConditionRow(Condition condition, QWidget* parent = nullptr);

    const Condition& condition() const { return condition_; }
    // The age label of the last transition; null without one.
    AgeText* transitionAge() const { return age_; }

private:
    Condition condition_;
    AgeText* age_ = nullptr;
};

} // namespace dorvane::components::ui
