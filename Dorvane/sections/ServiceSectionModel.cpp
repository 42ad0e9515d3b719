/*
 * Builds the detail sections of a Service from its JSON object. Metadata, spec and status are read
 * first, and each value found becomes an item of the "Service" card, with portText writing one
 * line for each port of a second card. The endpoints block follows in every case, and a Pods block
 * comes last when the Service has a selector. A missing spec or status is allowed: defaults stand
 * in or rows are left out.
 */
#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"
#include "Dorvane/sections/SelectorTexts.h"

namespace dorvane::sections {

namespace {

// Joins the port, its target, protocol and node port into one line. Port 80 with targetPort 8080
// and nodePort 30080 gives "80 → 8080/TCP · nodePort 30080". The port number is mandatory; a
// missing protocol reads as TCP.
std::string portText(const Fields& port)
{
    const auto number = port.optionalInt64("port");
    if (!number)
        kube::json::failMissingKey("port", kube::json::CodingPath(port.path()));
    std::string text = std::to_string(*number);
    // The target is compared as text and left out when it repeats the port, so 80 to 80 gives
    // "80/TCP", while a named target such as "http" is shown.
    if (const auto target = intOrStringMember(port, "targetPort"); target && *target != text)
        text += " \u2192 " + *target;
    text += "/" + port.optionalString("protocol").value_or("TCP");
    if (const auto nodePort = port.optionalInt64("nodePort"))
        text += " \u00b7 nodePort " + std::to_string(*nodePort);
    return text;
}

} // namespace

SectionModel serviceSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto spec = childFields(root, "spec");
    const auto status = childFields(root, "status");

    const std::string type = spec ? spec->optionalString("type").value_or("ClusterIP") : "ClusterIP";
    const auto selector = spec ? spec->stringMap("selector") : std::map<std::string, std::string>{};
    // An empty selector becomes no text at all. That one optional later decides the Selector row,
    // the flag of the endpoints block and whether Pods are listed.
    const std::optional<std::string> selectorText =
        selector.empty() ? std::nullopt : std::optional<std::string>(pairsText(selector, ","));

    SectionCard service{"Service", {}};
    service.items.push_back(KeyValueItem{"Type", type, true});
    if (spec) {
        const auto clusterIPs = spec->stringArray("clusterIPs");
        // The list wins over the single clusterIP, which is read only when the list is empty, so
        // an address never appears twice.
        if (!clusterIPs.empty())
            service.items.push_back(KeyValueItem{"Cluster IP", joined(clusterIPs, ", "), true});
        else if (const auto clusterIP = spec->optionalString("clusterIP"))
            service.items.push_back(KeyValueItem{"Cluster IP", *clusterIP, true});
        if (const auto externalName = spec->optionalString("externalName"))
            service.items.push_back(KeyValueItem{"External name", *externalName, true});
        if (const auto externalIPs = spec->stringArray("externalIPs"); !externalIPs.empty())
            service.items.push_back(KeyValueItem{"External IPs", joined(externalIPs, ", "), true});
    }
    const auto addresses = loadBalancerAddresses(status);
    if (!addresses.empty())
        service.items.push_back(KeyValueItem{"LB address", joined(addresses, ", "), true});
    else if (type == "LoadBalancer")
        service.items.push_back(BannerItem{StatusSeverity::progressing, "No load-balancer address assigned yet."});
    if (selectorText)
        service.items.push_back(KeyValueItem{"Selector", *selectorText, true});
    else
        service.items.push_back(KeyValueItem{"Selector", "none (endpoints managed externally)", false});
    // Comparing the optional directly means an absent affinity, like any value other than
    // ClientIP, adds no row.
    if (spec && spec->optionalString("sessionAffinity") == "ClientIP")
        service.items.push_back(KeyValueItem{"Session affinity", "ClientIP", true});

    SectionModel model;
    model.blocks.push_back(service);
    if (spec) {
        SectionCard ports{"Ports", {}};
        for (const auto& port : objectArray(*spec, "ports"))
            ports.items.push_back(KeyValueItem{port.optionalString("name").value_or("\u2014"), portText(port), true});
        if (!ports.items.empty())
            model.blocks.push_back(ports);
    }
    model.blocks.push_back(EndpointsBlock{input.row.name, input.row.namespaceName, selectorText.has_value(), input.refreshKey});
    if (selectorText)
        model.blocks.push_back(RelatedObjectsBlock{"Pods", "pods", input.row.namespaceName, selectorText, std::nullopt,
                                                   std::nullopt, "No pods match the selector."});
    return model;
}

} // namespace dorvane::sections
