#include "tests/support/HelmReleaseSecret.h"

#include "tests/support/Gzip.h"
#include "tests/support/Json.h"

namespace kubetest {

boost::json::object helmReleaseRecord(const HelmReleaseSpec& spec) {
    using boost::json::array;
    using boost::json::object;
    object info{{"first_deployed", spec.firstDeployed},
                {"last_deployed", spec.lastDeployed},
                {"deleted", spec.deleted},
                {"description", spec.description},
                {"status", spec.status}};
    if (!spec.notes.empty()) info["notes"] = spec.notes;
    object metadata{{"name", spec.chartName}, {"version", spec.chartVersion}, {"description", spec.chartDescription},
                    {"apiVersion", "v2"}, {"appVersion", spec.appVersion}, {"type", "application"}};
    if (!spec.home.empty()) metadata["home"] = spec.home;
    if (!spec.sources.empty()) metadata["sources"] = spec.sources;
    object chart{{"metadata", metadata}, {"lock", nullptr}, {"templates", array{}}, {"values", spec.chartValues},
                 {"schema", nullptr}, {"files", array{}}};
    return object{{"name", spec.name},     {"info", info},
                  {"chart", chart},        {"config", spec.config},
                  {"manifest", spec.manifest}, {"version", spec.version},
                  {"namespace", spec.namespaceName}};
}

std::string helmReleasePayload(const boost::json::object& record) {
    return json::base64(gzipCompress(json::write(record)));
}

boost::json::object helmReleaseSecret(const boost::json::object& record, const std::string& created) {
    const std::string name = json::text(record, "name");
    const std::string version = std::to_string(json::integer(record, "version").value_or(0));
    boost::json::object labels{{"name", name},
                               {"owner", "helm"},
                               {"status", json::text(record, "info.status")},
                               {"version", version}};
    boost::json::object metadata{{"name", "sh.helm.release.v1." + name + ".v" + version},
                                 {"namespace", json::text(record, "namespace")},
                                 {"creationTimestamp", created},
                                 {"labels", labels}};
    return boost::json::object{{"apiVersion", "v1"},
                               {"kind", "Secret"},
                               {"metadata", metadata},
                               {"type", "helm.sh/release.v1"},
                               {"data", boost::json::object{{"release", json::base64(helmReleasePayload(record))}}}};
}

}  // namespace kubetest
