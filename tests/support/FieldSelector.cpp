#include "tests/support/FieldSelector.h"

#include "tests/support/Json.h"

#include <algorithm>
#include <map>

namespace kubetest {
namespace {

// The fields each resource's field selectors accept, by "<group>/<resource>".
const std::vector<std::string>& supportedFields(const std::string& group, const std::string& resource) {
    static const std::map<std::string, std::vector<std::string>> byResource{
        {"/pods", {"metadata.name", "metadata.namespace", "spec.nodeName", "spec.restartPolicy", "spec.schedulerName",
                   "spec.serviceAccountName", "spec.hostNetwork", "status.phase", "status.podIP", "status.nominatedNodeName"}},
        {"/events", {"metadata.name", "metadata.namespace", "involvedObject.kind", "involvedObject.namespace",
                     "involvedObject.name", "involvedObject.uid", "involvedObject.apiVersion",
                     "involvedObject.resourceVersion", "involvedObject.fieldPath", "reason", "reportingComponent",
                     "source", "type"}},
        {"/nodes", {"metadata.name", "metadata.namespace", "spec.unschedulable"}},
        {"/secrets", {"metadata.name", "metadata.namespace", "type"}},
        {"/namespaces", {"metadata.name", "metadata.namespace", "status.phase"}},
        {"batch/jobs", {"metadata.name", "metadata.namespace", "status.successful"}},
    };
    static const std::vector<std::string> common{"metadata.name", "metadata.namespace"};
    auto found = byResource.find(group + "/" + resource);
    return found == byResource.end() ? common : found->second;
}

std::string fieldValue(const boost::json::object& object, const std::string& field) {
    if (field == "source") return json::text(object, "source.component");
    if (field == "spec.hostNetwork" || field == "spec.unschedulable")
        return json::boolean(object, field) ? "true" : "false";
    if (field == "status.successful") return std::to_string(json::integer(object, field).value_or(0));
    return json::text(object, field);
}

}  // namespace

FieldSelector FieldSelector::parse(std::string_view text, const std::string& group, const std::string& resource) {
    FieldSelector selector;
    const auto& fields = supportedFields(group, resource);
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        auto comma = text.find(',', start);
        auto term = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        if (term.empty()) continue;
        Term parsed;
        std::size_t op = term.find("!=");
        std::size_t length = 2;
        parsed.negated = op != std::string_view::npos;
        if (!parsed.negated) {
            op = term.find("==");
            if (op == std::string_view::npos) {
                op = term.find('=');
                length = 1;
            }
        }
        if (op == std::string_view::npos)
            throw SelectorError("invalid selector: '" + std::string(text) + "'; can't understand '" + std::string(term) + "'");
        parsed.field = std::string(term.substr(0, op));
        parsed.value = std::string(term.substr(op + length));
        if (std::find(fields.begin(), fields.end(), parsed.field) == fields.end())
            throw SelectorError("field label not supported: " + parsed.field);
        selector.terms_.push_back(std::move(parsed));
    }
    return selector;
}

bool FieldSelector::matches(const boost::json::object& object) const {
    return std::all_of(terms_.begin(), terms_.end(), [&](const Term& term) {
        return (fieldValue(object, term.field) == term.value) != term.negated;
    });
}

}  // namespace kubetest
