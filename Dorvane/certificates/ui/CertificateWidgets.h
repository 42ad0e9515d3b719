// The certificate inventory's small views: a source's coverage chip, one count of the summary
// strip, a row's finding chips and the outcome of one probe attempt. Each draws a value the core
// worked out; none keeps state.
#pragma once

#include "Dorvane/certificates/CertProbeAttempt.h"
#include "Dorvane/certificates/CertSourceCoverage.h"
#include "Dorvane/certificates/CertificateWidgetContent.h"
#include "Dorvane/certificates/CertificatesPaneContent.h"
#include "Platform/kube/Iso8601.h"

#include <QWidget>

namespace dorvane::certificates::ui {

/// The current time, as the records' times are kept.
kube::Timestamp timeNow();
/// The user's locale's abbreviated date with a short time, in local time.
QString certificateDateText(kube::Timestamp time);

/// "<label> · <n>", "<label> — no access", …, with its help text on hover.
QWidget* coverageChip(const CertSourceCoverage& source, QWidget* parent);
/// The count over its symbol and label.
QWidget* certStat(const CertStatContent& stat, QWidget* parent);
/// Up to six chips side by side; an empty row when nothing holds.
QWidget* findingChips(const std::vector<FindingChip>& chips, QWidget* parent);
/// The verdict, the served facts and the capture's footer, or the error alone.
QWidget* probeResultView(const CertProbeAttempt& attempt, QWidget* parent);

} // namespace dorvane::certificates::ui
