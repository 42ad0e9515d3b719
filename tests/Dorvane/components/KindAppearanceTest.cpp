#include "Dorvane/components/KindAppearance.h"

#include <gtest/gtest.h>

using namespace dorvane::components;

TEST(KindAppearance, LooksUpTheTableThenFallsBackByGroup)
{
    struct Case {
        const char* group;
        const char* resource;
        const char* symbol;
        SystemColor tint;
    };
    for (auto [group, resource, symbol, tint] : std::initializer_list<Case>{
             {"", "pods", "cube", SystemColor::blue},
             {"apps", "deployments", "square.stack.3d.up", SystemColor::blue},
             {"", "services", "network", SystemColor::purple},
             {"", "secrets", "key", SystemColor::gray},
             {"rbac.authorization.k8s.io", "clusterrolebindings", "link.circle", SystemColor::red},
             {"", "nodes", "server.rack", SystemColor::green},
             {"coordination.k8s.io", "leases", "timer", SystemColor::secondary},
             {"apiextensions.k8s.io", "customresourcedefinitions", "puzzlepiece.extension", SystemColor::green},
             // Built-in groups without a row.
             {"", "podtemplates", "square.grid.2x2", SystemColor::secondary},
             {"apps", "controllerrevisions", "square.grid.2x2", SystemColor::secondary},
             // A kind named like a core one outside the built-in groups is a custom resource.
             {"example.com", "pods", "puzzlepiece", SystemColor::indigo},
             {"kubevirt.io", "virtualmachineinstances", "puzzlepiece", SystemColor::indigo},
             // The group is part of the key: core pods are not apps pods.
             {"apps", "pods", "square.grid.2x2", SystemColor::secondary},
         }) {
        const KindAppearance appearance = kindAppearance(group, resource);
        EXPECT_EQ(appearance.symbolName, symbol) << group << "|" << resource;
        EXPECT_EQ(appearance.tint, tint) << group << "|" << resource;
    }
}

TEST(KindAppearance, IgnoresTheVersion)
{
    dorvane::client::ResourceKind v1;
    v1.group = "batch";
    v1.resource = "cronjobs";
    v1.version = "v1";
    dorvane::client::ResourceKind beta = v1;
    beta.version = "v1beta1";
    EXPECT_EQ(kindAppearance(v1), kindAppearance(beta));
    EXPECT_EQ(kindAppearance(v1).symbolName, "clock.arrow.circlepath");
}
