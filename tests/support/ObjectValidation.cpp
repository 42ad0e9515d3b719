#include "tests/support/ObjectValidation.h"

#include "tests/support/ApiError.h"
#include "tests/support/BuiltinSchemas.h"
#include "tests/support/Json.h"

#include <boost/asio/ip/address.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <regex>

namespace kubetest {
namespace {

struct Cause {
    std::string reason;
    std::string field;
    std::string message;
};

struct NameRule {
    std::regex pattern;
    std::size_t limit;
    std::string message;
};

const NameRule& labelRule() {
    static const NameRule rule{
        std::regex("[a-z0-9]([-a-z0-9]*[a-z0-9])?"), 63,
        "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must start and "
        "end with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
        "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')"};
    return rule;
}

const NameRule& dns1035Rule() {
    static const NameRule rule{
        std::regex("[a-z]([-a-z0-9]*[a-z0-9])?"), 63,
        "a DNS-1035 label must consist of lower case alphanumeric characters or '-', start with an alphabetic "
        "character, and end with an alphanumeric character (e.g. 'my-name',  or 'abc-123', regex used for "
        "validation is '[a-z]([-a-z0-9]*[a-z0-9])?')"};
    return rule;
}

const NameRule& subdomainRule() {
    static const NameRule rule{
        std::regex("[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*"), 253,
        "a lowercase RFC 1123 subdomain must consist of lower case alphanumeric characters, '-' or '.', and must "
        "start and end with an alphanumeric character (e.g. 'example.com', regex used for validation is "
        "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*')"};
    return rule;
}

const NameRule& nameRule(const ResourceType& type) {
    if (type.group.empty() && type.resource == "namespaces") return labelRule();
    if (type.group.empty() && type.resource == "services") return dns1035Rule();
    return subdomainRule();
}

void checkName(const ResourceType& type, const std::string& name, std::vector<Cause>& causes) {
    if (name.empty()) return;
    const auto& rule = nameRule(type);
    if (name.size() > rule.limit)
        causes.push_back({"FieldValueInvalid", "metadata.name",
                          "Invalid value: " + goQuoted(name) + ": must be no more than " + std::to_string(rule.limit) +
                              " characters"});
    if (!std::regex_match(name, rule.pattern))
        causes.push_back({"FieldValueInvalid", "metadata.name", "Invalid value: " + goQuoted(name) + ": " + rule.message});
}

// The complaints of the server's qualified-name check (label keys, taint keys), each a message of its own.
std::vector<std::string> qualifiedNameErrors(const std::string& key) {
    static const std::regex namePart("([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9]");
    const std::string nameRuleText =
        "must consist of alphanumeric characters, '-', '_' or '.', and must start and end with an alphanumeric "
        "character (e.g. 'MyName',  or 'my.name',  or '123-abc', regex used for validation is "
        "'([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9]')";
    std::vector<std::string> errors;
    auto slashes = std::count(key.begin(), key.end(), '/');
    if (slashes > 1)
        return {"a qualified name " + nameRuleText + " with an optional DNS subdomain prefix and '/' (e.g. 'example.com/MyName')"};
    std::string name = key;
    if (slashes == 1) {
        std::string prefix = key.substr(0, key.find('/'));
        name = key.substr(key.find('/') + 1);
        const auto& rule = subdomainRule();
        if (prefix.empty()) errors.push_back("prefix part must be non-empty");
        else {
            if (prefix.size() > rule.limit) errors.push_back("prefix part must be no more than 253 characters");
            if (!std::regex_match(prefix, rule.pattern)) errors.push_back("prefix part " + rule.message);
        }
    }
    if (name.empty()) errors.push_back("name part must be non-empty");
    else if (name.size() > 63) errors.push_back("name part must be no more than 63 characters");
    if (!std::regex_match(name, namePart)) errors.push_back("name part " + nameRuleText);
    return errors;
}

std::vector<std::string> labelValueErrors(const std::string& text) {
    static const std::regex pattern("(([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])?");
    std::vector<std::string> errors;
    if (text.size() > 63) errors.push_back("must be no more than 63 characters");
    if (!std::regex_match(text, pattern))
        errors.push_back("a valid label must be an empty string or consist of alphanumeric characters, '-', '_' or '.', "
                         "and must start and end with an alphanumeric character (e.g. 'MyValue',  or 'my_value',  or "
                         "'12345', regex used for validation is '(([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])?')");
    return errors;
}

void checkLabels(const boost::json::object& next, std::vector<Cause>& causes) {
    const auto* labels = json::findObject(next, "metadata.labels");
    if (!labels) return;
    for (const auto& [key, member] : *labels) {
        for (const auto& error : qualifiedNameErrors(std::string(key)))
            causes.push_back({"FieldValueInvalid", "metadata.labels", "Invalid value: " + goQuoted(std::string(key)) + ": " + error});
        std::string text = member.is_string() ? std::string(member.as_string()) : std::string();
        for (const auto& error : labelValueErrors(text))
            causes.push_back({"FieldValueInvalid", "metadata.labels", "Invalid value: " + goQuoted(text) + ": " + error});
    }
}

// Annotation keys follow the qualified-name rule, but in any case.
void checkAnnotations(const boost::json::object& next, std::vector<Cause>& causes) {
    const auto* annotations = json::findObject(next, "metadata.annotations");
    if (!annotations) return;
    for (const auto& [key, member] : *annotations) {
        std::string lower(key);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const auto& error : qualifiedNameErrors(lower))
            causes.push_back({"FieldValueInvalid", "metadata.annotations", "Invalid value: " + goQuoted(std::string(key)) + ": " + error});
    }
}

void checkTaints(const boost::json::object& node, std::vector<Cause>& causes) {
    const auto* taints = json::findArray(node, "spec.taints");
    if (!taints) return;
    for (std::size_t i = 0; i < taints->size(); ++i) {
        if (!(*taints)[i].is_object()) continue;
        std::string key = json::text((*taints)[i].as_object(), "key");
        for (const auto& error : qualifiedNameErrors(key))
            causes.push_back({"FieldValueInvalid", "spec.taints[" + std::to_string(i) + "].key",
                              "Invalid value: " + goQuoted(key) + ": " + error});
    }
}

bool hasReplicas(const ResourceType& type) {
    return type.group == "apps" && (type.resource == "deployments" || type.resource == "replicasets" ||
                                    type.resource == "statefulsets");
}

bool validClusterIP(const std::string& ip) {
    if (ip.empty() || ip == "None") return true;
    boost::system::error_code ec;
    boost::asio::ip::make_address(ip, ec);
    return !ec;
}

void checkService(const boost::json::object& next, const boost::json::object* current, std::vector<Cause>& causes) {
    std::string ip = json::text(next, "spec.clusterIP");
    std::string old = current ? json::text(*current, "spec.clusterIP") : "";
    if (current && !old.empty() && !ip.empty() && ip != old)
        causes.push_back({"FieldValueInvalid", "spec.clusterIP", "Invalid value: " + goQuoted(ip) + ": field is immutable"});
    if (!validClusterIP(ip))
        causes.push_back({"FieldValueInvalid", "spec.clusterIP",
                          "Invalid value: " + goQuoted(ip) + ": must be empty, 'None', or a valid IP address"});
    const auto* ports = json::findArray(next, "spec.ports");
    if (!ports) return;
    for (std::size_t i = 0; i < ports->size(); ++i) {
        if (!(*ports)[i].is_object()) continue;
        std::string protocol = json::text((*ports)[i].as_object(), "protocol");
        if (protocol.empty() || protocol == "TCP" || protocol == "UDP" || protocol == "SCTP") continue;
        causes.push_back({"FieldValueNotSupported", "spec.ports[" + std::to_string(i) + "].protocol",
                          "Unsupported value: " + goQuoted(protocol) + ": supported values: TCP, UDP, SCTP"});
    }
}

void walk(const schema::Definition& definition, const boost::json::object& object, const std::string& path,
          std::vector<std::string>& unknown) {
    for (const auto& [key, member] : object) {
        std::string here = path.empty() ? std::string(key) : path + "." + std::string(key);
        const auto* field = definition.field(key);
        if (!field) {
            unknown.push_back(here);
            continue;
        }
        const auto* inner = schema::definitionOf(*field);
        if (!inner) continue;
        if (!field->array) {
            if (member.is_object()) walk(*inner, member.as_object(), here, unknown);
            continue;
        }
        if (!member.is_array()) continue;
        const auto& items = member.as_array();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].is_object()) walk(*inner, items[i].as_object(), here + "[" + std::to_string(i) + "]", unknown);
    }
}

}  // namespace

std::string goQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

void validateObject(const ResourceType& type, const boost::json::object& next, const boost::json::object* current) {
    if (type.custom) return;
    std::vector<Cause> causes;
    std::string name = json::text(next, "metadata.name");
    if (!current) checkName(type, name, causes);
    if (hasReplicas(type))
        if (auto replicas = json::integer(next, "spec.replicas"); replicas && *replicas < 0)
            causes.push_back({"FieldValueInvalid", "spec.replicas",
                              "Invalid value: " + std::to_string(*replicas) + ": must be greater than or equal to 0"});
    checkLabels(next, causes);
    checkAnnotations(next, causes);
    if (type.group.empty() && type.resource == "services") checkService(next, current, causes);
    if (type.group.empty() && type.resource == "nodes") checkTaints(next, causes);
    if (causes.empty()) return;

    boost::json::array list;
    std::string summary;
    for (const auto& cause : causes) {
        boost::json::object c;
        c["reason"] = cause.reason;
        c["message"] = cause.message;
        c["field"] = cause.field;
        list.push_back(std::move(c));
        summary += (summary.empty() ? "" : ", ") + cause.field + ": " + cause.message;
    }
    if (causes.size() > 1) summary = "[" + summary + "]";
    boost::json::object details;
    details["name"] = name;
    if (!type.group.empty()) details["group"] = type.group;
    details["kind"] = type.kind;
    details["causes"] = std::move(list);
    std::string kind = type.group.empty() ? type.kind : type.kind + "." + type.group;
    throw ApiError(422, "Invalid", kind + " " + goQuoted(name) + " is invalid: " + summary, details);
}

std::vector<std::string> unknownFields(const ResourceType& type, const boost::json::object& object) {
    std::vector<std::string> unknown;
    if (type.custom) return unknown;
    if (const auto* definition = schema::ofKind(type.group, type.version, type.kind)) walk(*definition, object, "", unknown);
    return unknown;
}

}  // namespace kubetest
