// Small parts the Helm views share: the busy indicators and the "Decoding revision payload…" states.
#pragma once

#include <QString>

class QWidget;
class QProgressBar;

namespace dorvane::helm::ui {

/// An indeterminate bar `width` wide, read as `name`.
QProgressBar* busyBar(QWidget* parent, int width, const QString& name);
/// The large indicator over its label, centred in all the space it is given.
QWidget* centredProgress(const QString& label, QWidget* parent);
/// The small indicator beside its label in the caption style, padded 8 above and below.
QWidget* inlineProgress(const QString& label, QWidget* parent);

} // namespace dorvane::helm::ui
