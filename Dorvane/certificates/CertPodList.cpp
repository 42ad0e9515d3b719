#include "Dorvane/certificates/CertPodList.h"

#include "Dorvane/certificates/WireDecoding.h"

namespace dorvane::certificates {
namespace {

using namespace client::json;
using PodItem = CertPodList::Item;
using PodSpec = PodItem::Spec;

PodSpec::Volume decodePodVolume(const boost::json::object& o, const CodingPath& p)
{
    PodSpec::Volume volume;
    volume.name = optionalString(o, "name", p);
    if (auto secret = wire::object(o, "secret", p, [](const boost::json::object& s, const CodingPath& at) {
            return optionalString(s, "secretName", at);
        })) {
        volume.hasSecret = true;
        volume.secretName = std::move(*secret);
    }
    auto projected = wire::object(o, "projected", p, [](const boost::json::object& j, const CodingPath& at) {
        return wire::objects(j, "sources", at, [](const boost::json::object& source, const CodingPath& sp) {
            auto secret = wire::object(source, "secret", sp, [](const boost::json::object& s, const CodingPath& at2) {
                return optionalString(s, "name", at2);
            });
            return secret ? std::move(*secret) : std::nullopt;
        });
    });
    if (projected && *projected)
        volume.projectedSecrets = std::move(**projected);
    return volume;
}

std::vector<PodSpec::Mount> decodePodContainer(const boost::json::object& o, const CodingPath& p)
{
    auto mounts = wire::objects(o, "volumeMounts", p, [](const boost::json::object& m, const CodingPath& at) {
        return PodSpec::Mount{optionalString(m, "name", at), optionalString(m, "subPath", at)};
    });
    return mounts ? std::move(*mounts) : std::vector<PodSpec::Mount>{};
}

PodItem decodePodItem(const boost::json::object& o, const CodingPath& p)
{
    PodItem item;
    item.metadata = wire::object(o, "metadata", p, [](const boost::json::object& m, const CodingPath& at) {
        return PodItem::Meta{optionalString(m, "name", at), optionalString(m, "namespace", at),
                          wire::optionalStringMap(m, "labels", at), wire::optionalStringMap(m, "annotations", at)};
    });
    item.spec = wire::object(o, "spec", p, [](const boost::json::object& s, const CodingPath& at) {
        return PodSpec{wire::objects(s, "volumes", at, decodePodVolume), wire::objects(s, "containers", at, decodePodContainer),
                    wire::objects(s, "initContainers", at, decodePodContainer)};
    });
    auto status = wire::object(o, "status", p, [](const boost::json::object& s, const CodingPath& at) {
        return optionalDate(s, "startTime", at);
    });
    if (status)
        item.startTime = *status;
    return item;
}

// The members the decoder above reads.
constexpr ItemField podMetaFields[] = {{"name"}, {"namespace"}, {"labels"}, {"annotations"}};
constexpr ItemField projectedSecretFields[] = {{"name"}};
constexpr ItemField projectedSourceFields[] = {{"secret", projectedSecretFields}};
constexpr ItemField projectedFields[] = {{"sources", projectedSourceFields}};
constexpr ItemField volumeSecretFields[] = {{"secretName"}};
constexpr ItemField volumeFields[] = {{"name"}, {"secret", volumeSecretFields}, {"projected", projectedFields}};
constexpr ItemField mountFields[] = {{"name"}, {"subPath"}};
constexpr ItemField containerFields[] = {{"volumeMounts", mountFields}};
constexpr ItemField podSpecFields[] = {{"volumes", volumeFields}, {"containers", containerFields}, {"initContainers", containerFields}};
constexpr ItemField podStatusFields[] = {{"startTime"}};
constexpr ItemField podFields[] = {{"metadata", podMetaFields}, {"spec", podSpecFields}, {"status", podStatusFields}};

} // namespace

CertPodList::Item CertPodList::Item::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    return decodePodItem(client::json::asObject(value, path), path);
}

const ItemFields CertPodList::Item::fields = podFields;

CertPodList CertPodList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {wire::objects(asObject(value, root), "items", root, decodePodItem)};
}

} // namespace dorvane::certificates
