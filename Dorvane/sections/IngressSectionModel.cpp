#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"

namespace dorvane::sections {

namespace {

SectionLink serviceLink(const Fields& service, const SectionInput& input)
{
    const std::string name = service.requiredString("name");
    std::optional<std::string> portText;
    if (const auto port = childFields(service, "port")) {
        if (const auto portName = port->optionalString("name"))
            portText = *portName;
        else if (const auto number = port->optionalInt64("number"))
            portText = ":" + std::to_string(*number);
        else
            portText = std::string();
    }
    return {name, {"services", input.row.namespaceName, std::nullopt, name}, portText};
}

} // namespace

SectionModel ingressSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto spec = childFields(root, "spec");
    const auto status = childFields(root, "status");

    SectionCard ingress{"Ingress", {}};
    ingress.items.push_back(
        KeyValueItem{"Class", spec ? spec->optionalString("ingressClassName").value_or("default") : "default", true});
    const auto addresses = loadBalancerAddresses(status);
    if (!addresses.empty())
        ingress.items.push_back(KeyValueItem{"Address", joined(addresses, ", "), true});
    else
        ingress.items.push_back(BannerItem{StatusSeverity::progressing, "No load-balancer address assigned yet."});
    if (spec)
        if (const auto backend = childFields(*spec, "defaultBackend"))
            if (const auto service = childFields(*backend, "service"))
                ingress.items.push_back(LinkListItem{"Default backend", {serviceLink(*service, input)}});

    SectionModel model;
    model.blocks.push_back(ingress);
    if (!spec)
        return model;

    SectionCard tls{"TLS", {}};
    for (const auto& entry : objectArray(*spec, "tls"))
        tls.items.push_back(
            KeyValueItem{entry.optionalString("secretName").value_or("\u2014"), joined(entry.stringArray("hosts"), ", "), true});
    if (!tls.items.empty())
        model.blocks.push_back(tls);

    SectionCard rules{"Rules", {}};
    for (const auto& rule : objectArray(*spec, "rules")) {
        rules.items.push_back(NoteItem{rule.optionalString("host").value_or("*"), NoteItem::Style::heading});
        const auto http = childFields(rule, "http");
        if (!http)
            continue;
        for (const auto& path : objectArray(*http, "paths")) {
            PathItem item{path.optionalString("path").value_or("/"), std::nullopt, std::nullopt};
            if (const auto backend = childFields(path, "backend")) {
                if (const auto service = childFields(*backend, "service"))
                    item.service = serviceLink(*service, input);
                else if (const auto resource = childFields(*backend, "resource"))
                    item.resource = resource->requiredString("kind") + "/" + resource->requiredString("name");
            }
            rules.items.push_back(item);
        }
    }
    if (!rules.items.empty())
        model.blocks.push_back(rules);
    return model;
}

} // namespace dorvane::sections
