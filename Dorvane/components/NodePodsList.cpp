/*
 * Decodes a pod list from JSON and reduces it to total CPU, total memory and a pod count. Decoding
 * keeps quantities as text; they are parsed when the totals are computed, so a malformed quantity
 * does not fail the list. One template computes the request of a pod for both resources, with a
 * small unit type supplying the number type and the parser. The per-pod results are then added up
 * over the list.
 */
#include "Dorvane/components/NodePodsList.h"

#include "Dorvane/client/JSONDecoding.h"
#include "Dorvane/client/Quantity.h"

#include <algorithm>
#include <limits>

namespace dorvane::components {
namespace {

using namespace client::json;
using Quantities = NodePodsList::Quantities;

// An absent key gives nullopt and an empty object an empty map. The path grows with each key so
// that a decoding error can tell where it happened.
std::optional<Quantities> optionalQuantities(const boost::json::object& object, std::string_view key,
                                             const CodingPath& path)
{
    const auto* value = optional(object, key);
    if (!value)
        return std::nullopt;
    const CodingPath here(path, key);
    Quantities quantities;
    for (const auto& [name, text] : asObject(*value, here))
        quantities.emplace(std::string(name), asString(text, CodingPath(here, name)));
    return quantities;
}

// Resources without "requests" give a value whose requests are empty; later lookups treat that
// like no resources at all.
std::optional<NodePodsList::Resources> optionalResources(const boost::json::object& object, const CodingPath& path)
{
    const auto* value = optional(object, "resources");
    if (!value)
        return std::nullopt;
    const CodingPath here(path, "resources");
    return NodePodsList::Resources{optionalQuantities(asObject(*value, here), "requests", here)};
}

NodePodsList::Container decodeContainer(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    return {optionalResources(object, path), optionalString(object, "restartPolicy", path)};
}

NodePodsList::Item decodeItem(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    const CodingPath specPath(path, "spec");
    // The spec is the one part a pod must have; the fields read from it below may be absent.
    const auto& spec = asObject(required(object, "spec", path), specPath);
    NodePodsList::Item item;
    item.spec.containers = optionalArray(spec, "containers", specPath, decodeContainer);
    item.spec.initContainers = optionalArray(spec, "initContainers", specPath, decodeContainer);
    item.spec.overhead = optionalQuantities(spec, "overhead", specPath);
    item.spec.resources = optionalResources(spec, specPath);
    return item;
}

// The pointer refers into the map, so it is valid only while the decoded list lives unchanged.
// Null means that no such quantity was given.
const std::string* quantityText(const std::optional<Quantities>& quantities, std::string_view resource)
{
    if (!quantities)
        return nullptr;
    const auto found = quantities->find(resource);
    return found == quantities->end() ? nullptr : &found->second;
}

const std::string* requestText(const std::optional<NodePodsList::Resources>& resources, std::string_view resource)
{
    return resources ? quantityText(resources->requests, resource) : nullptr;
}

// Sums that saturate, so an absurd quantity text cannot wrap a total around to a small number.
std::int64_t add(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Two integers overflow only when they have the same sign, so the sign of b tells which limit
    // to return: the maximum plus 1 stays the maximum.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}
// Doubles go to infinity instead of wrapping, so they need no check. The overload lets the
// template below call add() for either unit.
double add(double a, double b) { return a + b; }

// Integers keep CPU sums exact: a quarter of a core is 250000000 nanocores.
struct CPU {
    using Value = std::int64_t;
    static std::optional<Value> parse(const std::string& text) { return client::parseNanoQuantity(text); }
};
struct Memory {
    using Value = double;
    static std::optional<Value> parse(const std::string& text) { return client::parseQuantity(text); }
};

// An absent text and one that does not parse both count as zero.
template <typename Unit>
typename Unit::Value parsedOrZero(const std::string* text)
{
    if (!text)
        return 0;
    return Unit::parse(*text).value_or(0);
}

template <typename Unit>
typename Unit::Value containerRequest(const NodePodsList::Container& container, std::string_view resource)
{
    return parsedOrZero<Unit>(requestText(container.resources, resource));
}

// Init containers run one after another, and each one-shot init container runs beside the sidecars
// started before it; after them the sidecars run beside the regular containers. The pod needs the
// most that any of these phases needs at once.
template <typename Unit>
typename Unit::Value effectiveRequest(const NodePodsList::Spec& spec, std::string_view resource)
{
    using Value = typename Unit::Value;
    const Value overhead = parsedOrZero<Unit>(quantityText(spec.overhead, resource));
    // A pod-level request replaces the container sums, with the overhead still added. If its text
    // does not parse, the calculation goes on with the containers.
    if (const std::string* podLevel = requestText(spec.resources, resource))
        if (auto value = Unit::parse(*podLevel))
            return add(overhead, *value);

    Value sidecars = 0;
    std::optional<Value> initPeak;
    // The order of the list matters. With a one-shot of 300, a sidecar of 100, a one-shot of 400
    // and a regular container of 250, the phases need 300 and 100 + 400 = 500, and running needs
    // 100 + 250 = 350, so the result is 500 plus overhead.
    for (const auto& init : spec.initContainers.value_or(std::vector<NodePodsList::Container>{})) {
        const Value request = containerRequest<Unit>(init, resource);
        if (init.restartPolicy == "Always") {
            sidecars = add(sidecars, request);
            continue;
        }
        const Value phase = add(request, sidecars);
        initPeak = initPeak ? std::max(*initPeak, phase) : phase;
    }
    // By now this includes every sidecar, also those listed after the last one-shot container.
    Value running = sidecars;
    for (const auto& container : spec.containers.value_or(std::vector<NodePodsList::Container>{}))
        running = add(running, containerRequest<Unit>(container, resource));
    // Without a one-shot init container only the running phase counts, and a negative sum is
    // raised to zero before the overhead is added.
    if (!initPeak)
        return add(overhead, std::max(running, Value(0)));
    return add(overhead, std::max(*initPeak, running));
}

} // namespace

std::int64_t NodePodsList::Spec::effectiveCPUNanocores() const { return effectiveRequest<CPU>(*this, "cpu"); }

double NodePodsList::Spec::effectiveMemoryBytes() const { return effectiveRequest<Memory>(*this, "memory"); }

NodePressureRequested NodePodsList::requestedTotals() const
{
    NodePressureRequested totals;
    for (const Item& item : items) {
        totals.cpuNanocores = add(totals.cpuNanocores, item.spec.effectiveCPUNanocores());
        totals.memoryBytes += item.spec.effectiveMemoryBytes();
    }
    // Counts each listed pod, including those that request nothing.
    totals.podCount = static_cast<std::int64_t>(items.size());
    return totals;
}

NodePodsList NodePodsList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return NodePodsList{requiredArray(asObject(value, root), "items", root, decodeItem)};
}

} // namespace dorvane::components
