// Picks the sections of the selected object by its kind's id and API version, decodes the loaded
// JSON and builds them. Kinds outside the table, and objects that do not decode, get nothing. The
// workload kinds' builders live above this folder and register here.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/sections/SectionInput.h"
#include "Dorvane/sections/SectionModel.h"
#include "Dorvane/watch/RowItem.h"
#include "Platform/kube/Iso8601.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::sections {

class RichDetailSectionModel {
public:
    enum class SectionKind {
        podMetrics,
        deployment,
        replicaSet,
        statefulSet,
        daemonSet,
        service,
        node,
        namespaceSections,
        configMap,
        secret,
        job,
        cronJob,
        persistentVolumeClaim,
        persistentVolume,
        ingress,
    };

    struct Input {
        client::ResourceKind kind;
        watch::RowItem row;
        std::optional<std::string> rawJSON; // none while nothing is loaded
        std::string refreshKey;
        std::string contextName;
        kube::Timestamp now;
        std::function<std::string(kube::Timestamp)> formatDate; // empty: the local date text
    };

    using Builder = SectionModel (*)(const SectionInput& input);

    /// The builder of a workload kind; until one is registered, its objects get nothing. On the
    /// main thread, before the builds that need it.
    static void registerBuilder(SectionKind kind, Builder builder);

    /// Exact, case-sensitive pairs; the first match decides.
    static std::optional<SectionKind> sectionKind(std::string_view kindID, std::string_view apiVersion);
    /// None for a kind outside the table, a missing body or one that does not decode. Never throws
    /// for what a server sends.
    static std::optional<SectionModel> build(const Input& input);
};

} // namespace dorvane::sections
