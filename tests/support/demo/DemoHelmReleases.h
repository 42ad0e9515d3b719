// The demo cluster's Helm ledgers, in "shop" and "monitoring": a web front upgraded eleven times, an
// API whose last upgrade failed, a cache installed without overrides, dashboards in the middle of
// an upgrade and an exporter uninstalled with its history kept.
#pragma once

#include "tests/support/Scenarios.h"
#include "tests/support/demo/DemoBuilder.h"

namespace kubetest {

void seedDemoHelmReleases(const Seeder& seed, DemoBuilder& builder);

}  // namespace kubetest
