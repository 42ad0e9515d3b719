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
    auto invalid = [&](std::string_view term) {
        return SelectorError("invalid selector: '" + std::string(text) + "'; can't understand '" + std::string(term) + "'");
    };
    // As the API server reads it: terms split on unescaped commas, the operator is the first
    // unescaped one, and "\\", "\," and "\=" in a value stand for the character itself.
    std::vector<std::string_view> terms;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == ',') {
            terms.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (!text.empty()) terms.push_back(text.substr(start));
    for (auto term : terms) {
        if (term.empty()) continue;
        Term parsed;
        std::size_t op = std::string_view::npos;
        std::size_t length = 0;
        for (std::size_t i = 0; i < term.size() && op == std::string_view::npos; ++i) {
            if (term[i] == '\\') {
                ++i;
            } else if (term.substr(i, 2) == "!=" || term.substr(i, 2) == "==") {
                op = i;
                length = 2;
            } else if (term[i] == '=') {
                op = i;
                length = 1;
            }
        }
        if (op == std::string_view::npos) throw invalid(term);
        parsed.negated = term[op] == '!';
        parsed.field = std::string(term.substr(0, op));
        const auto value = term.substr(op + length);
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\') {
                if (i + 1 == value.size() || (value[i + 1] != '\\' && value[i + 1] != ',' && value[i + 1] != '='))
                    throw invalid(term);
                parsed.value += value[++i];
            } else if (value[i] == '=' || value[i] == ',') {
                throw invalid(term);
            } else {
                parsed.value += value[i];
            }
        }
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
