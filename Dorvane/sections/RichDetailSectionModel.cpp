#include "Dorvane/sections/RichDetailSectionModel.h"

#include "Dorvane/sections/SectionBuilders.h"
#include "Platform/kube/models/DecodingError.h"
#include "Platform/kube/models/JsonFields.h"

#include <array>

namespace dorvane::sections {

namespace {

struct DispatchRow {
    std::string_view kindID;
    std::string_view apiVersion;
    RichDetailSectionModel::SectionKind section;
};

using Kind = RichDetailSectionModel::SectionKind;

constexpr std::array<DispatchRow, 15> dispatchTable = {{
    {"pods", "v1", Kind::podMetrics},
    {"deployments.apps", "apps/v1", Kind::deployment},
    {"replicasets.apps", "apps/v1", Kind::replicaSet},
    {"statefulsets.apps", "apps/v1", Kind::statefulSet},
    {"daemonsets.apps", "apps/v1", Kind::daemonSet},
    {"services", "v1", Kind::service},
    {"nodes", "v1", Kind::node},
    {"namespaces", "v1", Kind::namespaceSections},
    {"configmaps", "v1", Kind::configMap},
    {"secrets", "v1", Kind::secret},
    {"jobs.batch", "batch/v1", Kind::job},
    {"cronjobs.batch", "batch/v1", Kind::cronJob},
    {"persistentvolumeclaims", "v1", Kind::persistentVolumeClaim},
    {"persistentvolumes", "v1", Kind::persistentVolume},
    {"ingresses.networking.k8s.io", "networking.k8s.io/v1", Kind::ingress},
}};

std::array<RichDetailSectionModel::Builder, static_cast<std::size_t>(Kind::ingress) + 1>& registeredBuilders()
{
    static std::array<RichDetailSectionModel::Builder, static_cast<std::size_t>(Kind::ingress) + 1> builders{};
    return builders;
}

RichDetailSectionModel::Builder builderFor(Kind kind)
{
    switch (kind) {
    case Kind::deployment:
    case Kind::replicaSet:
    case Kind::statefulSet:
    case Kind::daemonSet: return registeredBuilders()[static_cast<std::size_t>(kind)];
    case Kind::service: return serviceSections;
    case Kind::node: return nodeSections;
    case Kind::namespaceSections: return namespaceSections;
    case Kind::configMap: return configMapSections;
    case Kind::secret: return secretSections;
    case Kind::job: return jobSections;
    case Kind::cronJob: return cronJobSections;
    case Kind::persistentVolumeClaim: return persistentVolumeClaimSections;
    case Kind::persistentVolume: return persistentVolumeSections;
    case Kind::ingress: return ingressSections;
    case Kind::podMetrics: break;
    }
    return nullptr;
}

} // namespace

void RichDetailSectionModel::registerBuilder(SectionKind kind, Builder builder)
{
    registeredBuilders()[static_cast<std::size_t>(kind)] = builder;
}

std::optional<RichDetailSectionModel::SectionKind> RichDetailSectionModel::sectionKind(std::string_view kindID,
                                                                                     std::string_view apiVersion)
{
    for (const auto& row : dispatchTable)
        if (row.kindID == kindID)
            return row.apiVersion == apiVersion ? std::optional(row.section) : std::nullopt;
    return std::nullopt;
}

std::optional<SectionModel> RichDetailSectionModel::build(const Input& input)
{
    const auto kind = sectionKind(input.kind.id(), input.kind.apiVersion());
    if (!kind)
        return std::nullopt;
    if (*kind == Kind::podMetrics) {
        // The live usage needs no loaded body, only where the pod is.
        if (!input.row.namespaceName)
            return std::nullopt;
        SectionModel model;
        model.blocks.push_back(MetricsBlock{false, *input.row.namespaceName, input.row.name});
        return model;
    }
    if (!input.rawJSON)
        return std::nullopt;
    try {
        const boost::json::value object = kube::json::parseDocument(*input.rawJSON);
        const SectionInput sectionInput{object, input.row, input.refreshKey, input.contextName, input.now, input.formatDate};
        const auto builder = builderFor(*kind);
        return builder ? std::optional(builder(sectionInput)) : std::nullopt;
    } catch (const kube::DecodingError&) {
        // An object of another shape shows no section; the rest of the overview still does.
        return std::nullopt;
    }
}

} // namespace dorvane::sections
