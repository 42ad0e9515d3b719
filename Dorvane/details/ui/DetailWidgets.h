// Small pieces the inspector's tabs share: banners with a Retry, a labelled progress line, the owner
// links, the conditions timeline and the locale's date before a metadata value.
#pragma once

#include "Dorvane/details/GenericOverviewContent.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/kube/models/OwnerReference.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace dorvane {
class ClusterSession;
}

namespace dorvane::details::ui {

kube::Timestamp nowTimestamp();

/// The terminating banner: its title in callout medium, the finalizers below in caption mono.
QWidget* terminatingBanner(const std::string& title, const std::optional<std::string>& finalizers, QWidget* parent);

/// A warning banner with the message (selectable, caption mono) and a button that runs `retry`.
QWidget* failureBanner(const QString& message, const QString& buttonTitle, const QString& buttonName,
                       std::function<void()> retry, QWidget* parent);

/// An indeterminate progress indicator with a label beside it.
QWidget* progressRow(const QString& label, QWidget* parent);

/// "<kind>/<name>" as a link that opens the owner through the session, and a "controller" pill.
QWidget* ownerRow(const std::string& title, const std::string& tooltip, bool controller,
                  const std::shared_ptr<ClusterSession>& session, const kube::OwnerReference& owner, QWidget* parent);

/// "Controlled by": one owner link row each.
QWidget* ownersCard(const std::vector<GenericOverviewContent::Owner>& owners,
                    const std::shared_ptr<ClusterSession>& session, QWidget* parent);

/// "Conditions timeline" over the recorded transitions.
QWidget* conditionsTimelineCard(const std::vector<GenericOverviewContent::TimelineEntry>& timeline, QWidget* parent);

/// The value, after the date in the locale's abbreviated date and standard time when there is one.
QString metadataValue(const std::string& value, const std::optional<kube::Timestamp>& date);

} // namespace dorvane::details::ui
