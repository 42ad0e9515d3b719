#include "tests/support/FieldSelector.h"

#include "tests/support/Json.h"

#include <algorithm>

namespace kubetest {
namespace {

std::vector<std::string> supportedFields(const std::string& group, const std::string& resource) {
    std::vector<std::string> fields{"metadata.name", "metadata.namespace"};
    if (group.empty() && resource == "pods")
        fields.insert(fields.end(), {"spec.nodeName", "spec.restartPolicy", "spec.schedulerName",
                                     "spec.serviceAccountName", "spec.hostNetwork", "status.phase", "status.podIP",
                                     "status.nominatedNodeName"});
    if (group.empty() && resource == "events")
        fields.insert(fields.end(), {"involvedObject.kind", "involvedObject.namespace", "involvedObject.name",
                                     "involvedObject.uid", "involvedObject.apiVersion", "involvedObject.resourceVersion",
                                     "involvedObject.fieldPath", "reason", "reportingComponent", "source", "type"});
    if (group.empty() && resource == "nodes") fields.push_back("spec.unschedulable");
    if (group.empty() && resource == "secrets") fields.push_back("type");
    if (group.empty() && resource == "namespaces") fields.push_back("status.phase");
    if (group == "batch" && resource == "jobs") fields.push_back("status.successful");
    return fields;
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
    auto fields = supportedFields(group, resource);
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
