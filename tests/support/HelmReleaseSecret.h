// Helm 3's release ledger as `helm install` and `helm upgrade` leave it: one Secret of type
// "helm.sh/release.v1" per revision, named "sh.helm.release.v1.<release>.v<revision>", labelled
// name, owner=helm, status and version, whose data "release" holds the release record as JSON,
// gzipped and base64-encoded (and base64-encoded once more, as every Secret data value is).
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <string>

namespace kubetest {

// What one revision's release record says; the rest of Helm's record (hooks, templates, files) is
// written as Helm writes it, empty.
struct HelmReleaseSpec {
    std::string name;
    std::string namespaceName;
    std::int64_t version = 1;
    std::string status = "deployed";
    std::string description = "Install complete";
    // RFC 3339 with nanoseconds, as Go writes time.Time; Helm's zero time when there is none.
    std::string firstDeployed;
    std::string lastDeployed;
    std::string deleted = "0001-01-01T00:00:00Z";
    std::string notes;
    std::string chartName;
    std::string chartVersion;
    std::string appVersion;
    std::string chartDescription;
    std::string home;
    boost::json::array sources;
    boost::json::value chartValues = nullptr; // the chart's values.yaml as JSON
    boost::json::value config = boost::json::object(); // the values given with --values / --set
    std::string manifest;
};

// The release record as Helm 3 serialises it.
boost::json::object helmReleaseRecord(const HelmReleaseSpec& spec);

// The Secret that stores `record` (a release record as Helm writes it), created at `created`.
boost::json::object helmReleaseSecret(const boost::json::object& record, const std::string& created);

// The data value of a release record: base64(gzip(JSON)), before the Secret's own base64.
std::string helmReleasePayload(const boost::json::object& record);

}  // namespace kubetest
