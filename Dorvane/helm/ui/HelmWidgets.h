// Small parts the Helm views share: the busy indicators and the "Decoding revision payload…" states.
#pragma once

#include "Dorvane/helm/HelmModel.h"

#include <QString>

class QWidget;
class QProgressBar;
class QStackedWidget;

namespace dorvane::components::ui {
class EmptyState;
}

namespace dorvane::helm::ui {

/// An indeterminate bar `width` wide, read as `name`.
QProgressBar* busyBar(QWidget* parent, int width, const QString& name);
/// The large indicator over its label, centred in all the space it is given.
QWidget* centredProgress(const QString& label, QWidget* parent);
/// The small indicator beside its label in the caption style, padded 8 above and below.
QWidget* inlineProgress(const QString& label, QWidget* parent);
/// Turns `pages` to `progress` while the payload is absent or loading, or to `placeholder` telling
/// the failure when it failed; false when the payload is there for the caller to show.
bool showUnreadyPayload(const HelmModel::PayloadState* state, QStackedWidget* pages, QWidget* progress,
                        components::ui::EmptyState* placeholder);

} // namespace dorvane::helm::ui
