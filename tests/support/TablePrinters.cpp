/*
 * Turns one Kubernetes object, held as JSON, into the cells of one table row. printerFor looks a
 * key up in a fixed table and hands back the function for that kind; the function reads fields by
 * dotted path, formats them with the small helpers at the top, and fills row.cells. Cells carry no
 * column names, so their order and JSON type must agree with the kind's column definitions. Ages
 * are measured against the `now` passed in, so the same object and time give the same row. Absent
 * fields end in placeholders, zeros or empty cells rather than in an error.
 */
#include "tests/support/TablePrinters.h"

#include "tests/support/HumanDuration.h"
#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;


// Tests for emptiness, so a field stored as "" is shown as the fallback too.
std::string orDefault(std::string text, const char* fallback) { return text.empty() ? fallback : text; }

std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

// At most three entries, then " + <N> more...".
std::string joinLimited(const std::vector<std::string>& items, std::size_t total) {
    // `total` comes separately because a caller may stop collecting texts at three and go on
    // counting, as printEndpoints does. The min keeps the end iterator inside a shorter list. Five
    // entries a to e with total 5 give "a,b,c + 2 more...".
    std::vector<std::string> shown(items.begin(), items.begin() + static_cast<long>(std::min<std::size_t>(3, items.size())));
    std::string out = join(shown, ",");
    if (total > 3) out += " + " + std::to_string(total - 3) + " more...";
    return out;
}

std::string age(const object& o, Clock::time_point now) { return ageSince(json::text(o, "metadata.creationTimestamp"), now); }
std::string name(const object& o) { return json::text(o, "metadata.name"); }
// A field that yields no integer counts as 0, which suits status counters, since Kubernetes
// commonly leaves zero values out of its JSON. Where absence means something else, such as
// spec.replicas, the printers call json::integer themselves.
std::int64_t number(const object& o, std::string_view path) { return json::integer(o, path).value_or(0); }

// Walks the fixed table rather than the object's list, so the output order does not depend on the
// input and a repeated mode shows once: ["ReadWriteMany", "ReadWriteOnce"] gives "RWO,RWX". Modes
// outside the table are dropped, and a null list gives an empty string.
std::string accessModes(const array* modes) {
    static const std::vector<std::pair<std::string, std::string>> order{
        {"ReadWriteOnce", "RWO"}, {"ReadOnlyMany", "ROX"}, {"ReadWriteMany", "RWX"}, {"ReadWriteOncePod", "RWOP"}};
    std::vector<std::string> out;
    for (const auto& [name, abbreviation] : order) {
        const std::string& mode = name; // a lambda may not take a structured binding under clang 14
        if (modes && std::any_of(modes->begin(), modes->end(), [&](const value& v) { return v.is_string() && v.as_string() == mode; }))
            out.push_back(abbreviation);
    }
    return join(out, ",");
}

// The beta annotation wins over spec.storageClassName whenever it is a string, even an empty one.
// Its key contains dots, so it is looked up with if_contains on the annotations object and not as
// part of a dotted path.
std::string storageClassOf(const object& o) {
    if (const auto* annotation = json::find(o, "metadata.annotations"); annotation && annotation->is_object())
        if (const auto* beta = annotation->as_object().if_contains("volume.beta.kubernetes.io/storage-class"); beta && beta->is_string())
            return std::string(beta->as_string());
    return json::text(o, "spec.storageClassName");
}

// The path is a parameter because a CronJob keeps its pod template one level deeper, under
// spec.jobTemplate. An object without that pod spec gets an empty cell.
std::string podTemplateField(const object& o, const char* templatePath, const char* field) {
    const auto* spec = json::findObject(o, templatePath);
    return spec ? joinedContainers(*spec, field) : std::string();
}

// "Unknown" survives only when there is no Ready condition at all. A Ready condition whose status
// is anything but "True", the literal "Unknown" included, makes the node NotReady.
PrintedRow printNode(const object& o, Clock::time_point now) {
    std::string status = "Unknown";
    if (const auto* conditions = json::findArray(o, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* cond = json::asObject(c); cond && json::text(*cond, "type") == "Ready")
                status = json::text(*cond, "status") == "True" ? "Ready" : "NotReady";
    // Cordoning is added to the readiness and does not replace it, as in
    // "Ready,SchedulingDisabled".
    if (json::boolean(o, "spec.unschedulable")) status += ",SchedulingDisabled";
    // Two label styles can name the same role; the set removes the repeat and gives the roles in
    // sorted order.
    std::set<std::string> roles;
    if (const auto* labels = json::findObject(o, "metadata.labels"))
        for (const auto& [key, v] : *labels) {
            std::string k(key);
            const std::string prefix = "node-role.kubernetes.io/";
            // The role is the rest of the label key and the value is ignored:
            // "node-role.kubernetes.io/worker" gives "worker". The size test skips a key that is
            // the bare prefix, which would add an empty role.
            if (k.rfind(prefix, 0) == 0 && k.size() > prefix.size()) roles.insert(k.substr(prefix.size()));
            // In this label style the role is the value, so an empty value has to be skipped here
            // as well.
            if (k == "kubernetes.io/role" && v.is_string() && !v.as_string().empty()) roles.insert(std::string(v.as_string()));
        }
    // The first address of the wanted type wins, in list order. The explicit std::string in the
    // last return keeps both returns of the lambda the same type, which its deduced return type
    // needs.
    auto address = [&](const char* type) {
        if (const auto* addresses = json::findArray(o, "status.addresses"))
            for (const auto& a : *addresses)
                if (const auto* ad = json::asObject(a); ad && json::text(*ad, "type") == type) return json::text(*ad, "address");
        return std::string("<none>");
    };
    std::string kernel = json::text(o, "status.nodeInfo.kernelVersion", "<unknown>");
    // The default above serves an absent field; this covers one that is present but empty. It must
    // run before the architecture is appended, or the cell could read just " (amd64)".
    if (kernel.empty()) kernel = "<unknown>";
    std::string arch = json::text(o, "status.nodeInfo.architecture");
    if (!arch.empty()) kernel += " (" + arch + ")";
    PrintedRow row;
    row.cells = {name(o),
                 status,
                 roles.empty() ? "<none>" : join({roles.begin(), roles.end()}, ","),
                 age(o, now),
                 json::text(o, "status.nodeInfo.kubeletVersion"),
                 address("InternalIP"),
                 address("ExternalIP"),
                 orDefault(json::text(o, "status.nodeInfo.osImage"), "<unknown>"),
                 kernel,
                 orDefault(json::text(o, "status.nodeInfo.containerRuntimeVersion"), "<unknown>")};
    return row;
}

// The external address cell follows the Service type, while the other cells are built the same way
// for each type. An absent or unfamiliar type shows "<unknown>" there.
PrintedRow printService(const object& o, Clock::time_point now) {
    std::string type = json::text(o, "spec.type");
    // The first entry of clusterIPs is preferred, so a dual-stack Service shows its primary
    // address only. The single clusterIP field is the fallback. A headless Service carries the
    // text "None", which passes through unchanged.
    std::string clusterIP = "<none>";
    if (const auto* ips = json::findArray(o, "spec.clusterIPs"); ips && !ips->empty() && ips->front().is_string())
        clusterIP = std::string(ips->front().as_string());
    else if (auto ip = json::text(o, "spec.clusterIP"); !ip.empty())
        clusterIP = ip;
    std::vector<std::string> external;
    if (const auto* ips = json::findArray(o, "spec.externalIPs"))
        for (const auto& ip : *ips)
            if (ip.is_string()) external.emplace_back(ip.as_string());
    std::string externalCell;
    if (type == "ClusterIP" || type == "NodePort") externalCell = external.empty() ? "<none>" : join(external, ",");
    else if (type == "LoadBalancer") {
        // Load balancer addresses go through a set, so they come out sorted and without repeats.
        // The IP is taken when there is one, otherwise the hostname.
        std::set<std::string> ingress;
        if (const auto* list = json::findArray(o, "status.loadBalancer.ingress"))
            for (const auto& i : *list)
                if (const auto* io = json::asObject(i)) {
                    std::string ip = json::text(*io, "ip");
                    ingress.insert(ip.empty() ? json::text(*io, "hostname") : ip);
                }
        std::vector<std::string> all(ingress.begin(), ingress.end());
        // spec.externalIPs follow the load balancer's own addresses in the order given.
        // "<pending>" therefore means that neither source has an entry yet.
        all.insert(all.end(), external.begin(), external.end());
        externalCell = all.empty() ? "<pending>" : join(all, ",");
    } else if (type == "ExternalName") externalCell = json::text(o, "spec.externalName");
    else externalCell = "<unknown>";
    std::vector<std::string> ports;
    if (const auto* list = json::findArray(o, "spec.ports"))
        for (const auto& p : *list)
            if (const auto* po = json::asObject(p)) {
                auto nodePort = number(*po, "nodePort");
                std::string protocol = json::text(*po, "protocol", "TCP");
                // The node port is written only when it is above zero: port 80 with nodePort 30080
                // gives "80:30080/TCP", and without one "80/TCP".
                ports.push_back(std::to_string(number(*po, "port")) + (nodePort > 0 ? ":" + std::to_string(nodePort) : "") +
                                "/" + protocol);
            }
    PrintedRow row;
    row.cells = {name(o), type, clusterIP, externalCell, ports.empty() ? "<none>" : join(ports, ","), age(o, now),
                 formatLabelMap(json::findObject(o, "spec.selector"))};
    return row;
}

// Lists address and port pairs across all subsets. Two addresses with two ports each make four
// pairs, so three are shown, followed by " + 1 more...".
PrintedRow printEndpoints(const object& o, Clock::time_point now) {
    std::vector<std::string> entries;
    // Counts every pair, while `entries` stops growing at three; joinLimited needs the full count
    // for its suffix.
    std::size_t total = 0;
    const auto* subsets = json::findArray(o, "subsets");
    if (subsets)
        for (const auto& s : *subsets) {
            const auto* subset = json::asObject(s);
            if (!subset) continue;
            const auto* addresses = json::findArray(*subset, "addresses");
            const auto* ports = json::findArray(*subset, "ports");
            // A subset without an "addresses" list adds nothing, so addresses that are not ready
            // do not appear in the cell.
            if (!addresses) continue;
            for (const auto& a : *addresses) {
                const auto* ad = json::asObject(a);
                if (!ad) continue;
                std::string ip = json::text(*ad, "ip");
                // An IPv6 address needs brackets only when a port follows it, to keep its colons
                // apart from the port's: "[fd00::1]:80", but plain "fd00::1" in a subset without
                // ports.
                if (ip.find(':') != std::string::npos && ports && !ports->empty()) ip = "[" + ip + "]";
                // Without ports the address itself is the entry and counts once. The port loop
                // below would otherwise leave it out entirely.
                if (!ports || ports->empty()) {
                    ++total;
                    if (entries.size() < 3) entries.push_back(ip);
                    continue;
                }
                for (const auto& p : *ports)
                    if (const auto* po = json::asObject(p)) {
                        ++total;
                        if (entries.size() < 3) entries.push_back(ip + ":" + std::to_string(number(*po, "port")));
                    }
            }
        }
    PrintedRow row;
    row.cells = {name(o), !subsets || subsets->empty() ? "<none>" : joinLimited(entries, total), age(o, now)};
    return row;
}

// Ports and addresses go into separate cells here, unlike the pairs in printEndpoints. Both lists
// are collected whole, so their own size serves as the total for joinLimited.
PrintedRow printEndpointSlice(const object& o, Clock::time_point now) {
    std::vector<std::string> ports;
    if (const auto* list = json::findArray(o, "ports"))
        for (const auto& p : *list)
            if (const auto* po = json::asObject(p)) {
                // json::integer is used instead of number() so that an absent port is not shown as
                // 0. The name stands in for a missing number, and "*" for a port with neither.
                if (auto port = json::integer(*po, "port")) ports.push_back(std::to_string(*port));
                else if (auto n = json::text(*po, "name"); !n.empty()) ports.push_back(n);
                else ports.push_back("*");
            }
    // Addresses of all endpoints are gathered in list order; the endpoints' conditions are not
    // looked at.
    std::vector<std::string> addresses;
    if (const auto* list = json::findArray(o, "endpoints"))
        for (const auto& e : *list)
            if (const auto* eo = json::asObject(e))
                if (const auto* a = json::findArray(*eo, "addresses"))
                    for (const auto& ad : *a)
                        if (ad.is_string()) addresses.emplace_back(ad.as_string());
    PrintedRow row;
    row.cells = {name(o), json::text(o, "addressType"), ports.empty() ? "<unset>" : joinLimited(ports, ports.size()),
                 addresses.empty() ? "<unset>" : joinLimited(addresses, addresses.size()), age(o, now)};
    return row;
}

// Counts the direct keys of the map at `field`; an absent map counts as 0, so callers can add
// several maps without checking each.
std::int64_t keyCount(const object& o, const char* field) {
    const auto* map = json::findObject(o, field);
    return map ? static_cast<std::int64_t>(map->size()) : 0;
}

PrintedRow printEvent(const object& o, Clock::time_point now) {
    // Events written through the newer API can leave firstTimestamp empty and carry eventTime
    // instead, hence the second choice.
    std::string firstSeen = json::text(o, "firstTimestamp");
    if (firstSeen.empty()) firstSeen = json::text(o, "eventTime");
    std::string firstCell = ageSince(firstSeen, now);
    std::string lastCell;
    // The presence of a series decides the source of the last-seen time, and of the count further
    // down, so the two belong together. Without a series, an event with no lastTimestamp was seen
    // once and repeats its first-seen age.
    if (json::findObject(o, "series")) lastCell = ageSince(json::text(o, "series.lastObservedTime"), now);
    else if (!json::text(o, "lastTimestamp").empty()) lastCell = ageSince(json::text(o, "lastTimestamp"), now);
    else lastCell = firstCell;
    std::string kind = json::text(o, "involvedObject.kind");
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string objectName = json::text(o, "involvedObject.name");
    std::string component = json::text(o, "source.component");
    // Component and host each fall back on their own, so a source with a component but no host can
    // be completed by reportingInstance.
    if (component.empty()) component = json::text(o, "reportingComponent");
    std::string host = json::text(o, "source.host");
    if (host.empty()) host = json::text(o, "reportingInstance");
    std::string message = json::text(o, "message");
    auto first = message.find_first_not_of(" \t\r\n");
    auto last = message.find_last_not_of(" \t\r\n");
    // A message of whitespace alone gives npos for `first`, and substr would throw on it, so that
    // case is handled apart. For "  ok\n", first is 2 and last is 3, which keeps two characters.
    message = first == std::string::npos ? std::string() : message.substr(first, last - first + 1);
    std::int64_t count = json::findObject(o, "series") ? number(o, "series.count") : number(o, "count");
    // An event that exists has happened at least once, so an absent or zero count is shown as 1.
    if (count == 0) count = 1;
    PrintedRow row;
    // The last-seen age leads the row and the first-seen age comes near the end. `count` stays a
    // number; it is not turned into text.
    row.cells = {lastCell,
                 json::text(o, "type"),
                 json::text(o, "reason"),
                 objectName.empty() ? kind : kind + "/" + objectName,
                 json::text(o, "involvedObject.fieldPath"),
                 host.empty() ? component : component + ", " + host,
                 message,
                 firstCell,
                 count,
                 name(o)};
    return row;
}

// The claim cell is "namespace/name" of the bound claim and stays empty when there is no claimRef.
PrintedRow printPersistentVolume(const object& o, Clock::time_point now) {
    std::string claim;
    if (json::findObject(o, "spec.claimRef"))
        claim = json::text(o, "spec.claimRef.namespace") + "/" + json::text(o, "spec.claimRef.name");
    std::string status = json::text(o, "status.phase");
    // Deletion overrides the phase: a volume still in phase Bound reads "Terminating" once it has
    // a deletionTimestamp.
    if (json::find(o, "metadata.deletionTimestamp")) status = "Terminating";
    PrintedRow row;
    row.cells = {name(o),
                 orDefault(json::text(o, "spec.capacity.storage"), "0"),
                 accessModes(json::findArray(o, "spec.accessModes")),
                 json::text(o, "spec.persistentVolumeReclaimPolicy"),
                 status,
                 claim,
                 storageClassOf(o),
                 orDefault(json::text(o, "spec.volumeAttributesClassName"), "<unset>"),
                 json::text(o, "status.reason"),
                 age(o, now),
                 orDefault(json::text(o, "spec.volumeMode"), "<unset>")};
    return row;
}

PrintedRow printPersistentVolumeClaim(const object& o, Clock::time_point now) {
    std::string status = json::text(o, "status.phase");
    if (json::find(o, "metadata.deletionTimestamp")) status = "Terminating";
    std::string volume = json::text(o, "spec.volumeName");
    PrintedRow row;
    // Capacity and access modes stay blank until spec.volumeName is set, because before binding
    // there is no volume to describe. The modes come from status, what was granted, and not from
    // the request in spec.
    row.cells = {name(o),
                 status,
                 volume,
                 volume.empty() ? "" : json::text(o, "status.capacity.storage"),
                 volume.empty() ? "" : accessModes(json::findArray(o, "status.accessModes")),
                 storageClassOf(o),
                 orDefault(json::text(o, "spec.volumeAttributesClassName"), "<unset>"),
                 age(o, now),
                 orDefault(json::text(o, "spec.volumeMode"), "<unset>")};
    return row;
}

// An absent spec.replicas means 1, the API's default, while an explicit 0 is kept. A fresh
// workload with neither field set shows "0/1".
std::string readyOf(const object& o) {
    return std::to_string(number(o, "status.readyReplicas")) + "/" + std::to_string(json::integer(o, "spec.replicas").value_or(1));
}

PrintedRow printDeployment(const object& o, Clock::time_point now) {
    PrintedRow row;
    row.cells = {name(o),
                 readyOf(o),
                 number(o, "status.updatedReplicas"),
                 number(o, "status.availableReplicas"),
                 age(o, now),
                 podTemplateField(o, "spec.template.spec", "name"),
                 podTemplateField(o, "spec.template.spec", "image"),
                 formatSelector(json::findObject(o, "spec.selector"), false)};
    return row;
}

// Desired, current and ready are three separate numbers here, not the combined text of readyOf;
// the default of 1 for spec.replicas is the same.
PrintedRow printReplicaSet(const object& o, Clock::time_point now) {
    PrintedRow row;
    row.cells = {name(o),
                 json::integer(o, "spec.replicas").value_or(1),
                 number(o, "status.replicas"),
                 number(o, "status.readyReplicas"),
                 age(o, now),
                 podTemplateField(o, "spec.template.spec", "name"),
                 podTemplateField(o, "spec.template.spec", "image"),
                 formatSelector(json::findObject(o, "spec.selector"), true)};
    return row;
}

PrintedRow printStatefulSet(const object& o, Clock::time_point now) {
    PrintedRow row;
    row.cells = {name(o), readyOf(o), age(o, now), podTemplateField(o, "spec.template.spec", "name"),
                 podTemplateField(o, "spec.template.spec", "image")};
    return row;
}

// All five counts come from status, since a DaemonSet has no replica count in its spec: the
// desired number follows from the nodes it matches.
PrintedRow printDaemonSet(const object& o, Clock::time_point now) {
    PrintedRow row;
    row.cells = {name(o),
                 number(o, "status.desiredNumberScheduled"),
                 number(o, "status.currentNumberScheduled"),
                 number(o, "status.numberReady"),
                 number(o, "status.updatedNumberScheduled"),
                 number(o, "status.numberAvailable"),
                 formatLabelMap(json::findObject(o, "spec.template.spec.nodeSelector")),
                 age(o, now),
                 podTemplateField(o, "spec.template.spec", "name"),
                 podTemplateField(o, "spec.template.spec", "image"),
                 formatSelector(json::findObject(o, "spec.selector"), true)};
    return row;
}

// The first condition of the given type decides. A status of "False" or "Unknown" and a missing
// condition all give false.
bool conditionTrue(const object& o, const std::string& type) {
    if (const auto* conditions = json::findArray(o, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* co = json::asObject(c); co && json::text(*co, "type") == type) return json::text(*co, "status") == "True";
    return false;
}

PrintedRow printJob(const object& o, Clock::time_point now) {
    std::string status = "Running";
    // The order of these tests is the precedence. A finished job keeps "Complete" or "Failed" even
    // while it is being deleted, and deletion hides suspension. The last two conditions announce
    // an outcome before the final condition is set, so they count only when nothing earlier
    // matches.
    if (conditionTrue(o, "Complete")) status = "Complete";
    else if (conditionTrue(o, "Failed")) status = "Failed";
    else if (json::find(o, "metadata.deletionTimestamp")) status = "Terminating";
    else if (conditionTrue(o, "Suspended")) status = "Suspended";
    else if (conditionTrue(o, "FailureTarget")) status = "FailureTarget";
    else if (conditionTrue(o, "SuccessCriteriaMet")) status = "SuccessCriteriaMet";
    std::string succeeded = std::to_string(number(o, "status.succeeded"));
    std::string completions;
    // With two successes, completions 5 gives "2/5". Without completions but with parallelism 3
    // the text is "2/1 of 3", as one success is enough there and three pods may run. In the
    // remaining case the target is plainly 1.
    if (auto c = json::integer(o, "spec.completions")) completions = succeeded + "/" + std::to_string(*c);
    else if (auto p = json::integer(o, "spec.parallelism"); p && *p > 1) completions = succeeded + "/1 of " + std::to_string(*p);
    else completions = succeeded + "/1";
    std::string duration;
    auto start = json::parseTimestamp(json::text(o, "status.startTime"));
    // The cell stays empty until the job has a start time that parses. A job without a completion
    // time is measured up to `now`, so its duration grows from one call to the next.
    if (start) {
        auto end = json::parseTimestamp(json::text(o, "status.completionTime"));
        duration = humanDuration(std::chrono::duration_cast<std::chrono::seconds>((end ? *end : now) - *start));
    }
    PrintedRow row;
    row.cells = {name(o),
                 status,
                 completions,
                 duration,
                 age(o, now),
                 podTemplateField(o, "spec.template.spec", "name"),
                 podTemplateField(o, "spec.template.spec", "image"),
                 formatSelector(json::findObject(o, "spec.selector"), true)};
    return row;
}

PrintedRow printCronJob(const object& o, Clock::time_point now) {
    const auto* suspend = json::find(o, "spec.suspend");
    // Three outcomes are kept apart: true, false, and a field that is absent or not a boolean. The
    // is_bool test must come before as_bool.
    std::string suspendText = suspend && suspend->is_bool() ? (suspend->as_bool() ? "True" : "False") : "<unset>";
    std::string last = json::text(o, "status.lastScheduleTime");
    const auto* active = json::findArray(o, "status.active");
    PrintedRow row;
    row.cells = {name(o),
                 json::text(o, "spec.schedule"),
                 orDefault(json::text(o, "spec.timeZone"), "<none>"),
                 suspendText,
                 static_cast<std::int64_t>(active ? active->size() : 0),
                 last.empty() ? "<none>" : ageSince(last, now),
                 age(o, now),
                 podTemplateField(o, "spec.jobTemplate.spec.template.spec", "name"),
                 podTemplateField(o, "spec.jobTemplate.spec.template.spec", "image"),
                 formatSelector(json::findObject(o, "spec.jobTemplate.spec.selector"), true)};
    return row;
}

PrintedRow printIngress(const object& o, Clock::time_point now) {
    std::vector<std::string> hosts;
    // Counts all rules, with or without a host, because the number in the " more..." suffix is
    // taken from the rules and not from the hosts.
    std::size_t rules = 0;
    std::string hostsCell;
    if (const auto* list = json::findArray(o, "spec.rules")) {
        rules = list->size();
        for (const auto& r : *list) {
            const auto* ro = json::asObject(r);
            std::string host = ro ? json::text(*ro, "host") : std::string();
            if (host.empty()) continue;
            // Reached only by a rule that has a host, so the suffix appears when a fourth host
            // turns up and not at exactly three. Five rules with hosts a to e give "a,b,c + 2
            // more...".
            if (hosts.size() == 3) {
                hostsCell = join(hosts, ",") + " + " + std::to_string(rules - 3) + " more...";
                break;
            }
            hosts.push_back(host);
        }
    }
    // hostsCell is already filled when the list was cut short. Otherwise up to three hosts are
    // joined, and "*" says that no rule names a host, so the rules apply to any.
    if (hostsCell.empty()) hostsCell = hosts.empty() ? "*" : join(hosts, ",");
    std::set<std::string> addresses;
    if (const auto* list = json::findArray(o, "status.loadBalancer.ingress"))
        for (const auto& i : *list)
            if (const auto* io = json::asObject(i)) {
                std::string ip = json::text(*io, "ip");
                addresses.insert(ip.empty() ? json::text(*io, "hostname") : ip);
            }
    const auto* tls = json::findArray(o, "spec.tls");
    PrintedRow row;
    // The ports are not read from the object: 80 is written in each case, and 443 joins it when
    // spec.tls has at least one entry.
    row.cells = {name(o), orDefault(json::text(o, "spec.ingressClassName"), "<none>"), hostsCell,
                 join({addresses.begin(), addresses.end()}, ","), tls && !tls->empty() ? "80, 443" : "80", age(o, now)};
    return row;
}

// These fields may hold a count or a percentage, so 2 gives "2" and "50%" stays "50%". A missing
// value, or one of another type, gives "N/A".
std::string intOrString(const object& o, std::string_view path) {
    const auto* v = json::find(o, path);
    if (!v) return "N/A";
    if (v->is_string()) return std::string(v->as_string());
    if (auto n = json::integer(o, path)) return std::to_string(*n);
    return "N/A";
}

PrintedRow printHorizontalPodAutoscaler(const object& o, Clock::time_point now) {
    std::vector<std::string> targets;
    std::size_t metricCount = 0;
    if (const auto* metrics = json::findArray(o, "spec.metrics")) {
        metricCount = metrics->size();
        const auto* current = json::findArray(o, "status.currentMetrics");
        // A metric in spec is paired with the current metric at the same index, so `i` must
        // advance for skipped entries too. The loop ends once two targets are written; the rest
        // are only counted.
        for (std::size_t i = 0; i < metrics->size() && targets.size() < 2; ++i) {
            const auto* m = json::asObject((*metrics)[i]);
            if (!m) continue;
            // The status list can be shorter than the spec, for instance before the first
            // measurement. `c` is then null, and each branch below checks it before reading a
            // current value.
            const object* c = current && i < current->size() ? json::asObject((*current)[i]) : nullptr;
            std::string type = json::text(*m, "type");
            if (type == "Resource" || type == "ContainerResource") {
                std::string key = type == "Resource" ? "resource" : "containerResource";
                const auto* spec = json::findObject(*m, key);
                std::string metricName = spec ? json::text(*spec, "name") : "";
                // A utilization target is a percentage: current 45 and target 80 for cpu give
                // "cpu: 45%/80%", and with no measurement "cpu: <unknown>/80%".
                if (spec && json::integer(*spec, "target.averageUtilization")) {
                    auto cur = c ? json::integer(*c, key + ".current.averageUtilization") : std::nullopt;
                    targets.push_back(metricName + ": " + (cur ? std::to_string(*cur) + "%" : "<unknown>") + "/" +
                                      std::to_string(*json::integer(*spec, "target.averageUtilization")) + "%");
                } else if (spec && json::find(*spec, "target.averageValue")) {
                    // A quantity target is copied as text with its unit, for example "memory:
                    // 100Mi/200Mi".
                    std::string cur = c ? json::text(*c, key + ".current.averageValue", "<unknown>") : "<unknown>";
                    targets.push_back(metricName + ": " + cur + "/" + json::text(*spec, "target.averageValue"));
                } else {
                    // With neither kind of target set, the current utilization is still shown,
                    // against "<auto>".
                    auto cur = c ? json::integer(*c, key + ".current.averageUtilization") : std::nullopt;
                    targets.push_back(metricName + ": " + (cur ? std::to_string(*cur) + "%" : "<unknown>") + "/<auto>");
                }
            } else if (type == "Pods") {
                std::string cur = c ? json::text(*c, "pods.current.averageValue", "<unknown>") : "<unknown>";
                targets.push_back(cur + "/" + json::text(*m, "pods.target.averageValue"));
            } else if (type == "Object" || type == "External") {
                std::string key = type == "Object" ? "object" : "external";
                // An average target takes precedence over a plain value, and " (avg)" marks it,
                // since both are otherwise written as "current/target".
                if (json::find(*m, key + ".target.averageValue")) {
                    std::string cur = c ? json::text(*c, key + ".current.averageValue", "<unknown>") : "<unknown>";
                    targets.push_back(cur + "/" + json::text(*m, key + ".target.averageValue") + " (avg)");
                } else {
                    std::string cur = c ? json::text(*c, key + ".current.value", "<unknown>") : "<unknown>";
                    targets.push_back(cur + "/" + json::text(*m, key + ".target.value"));
                }
            } else {
                // An unfamiliar type still takes one of the two places, so the " more..." count
                // below stays in step with the metrics.
                targets.push_back("<unknown type>");
            }
        }
    }
    std::string targetCell = targets.empty() ? "<none>" : join(targets, ", ");
    // The number is what remains after the two places shown: four metrics give " + 2 more...".
    if (metricCount > 2) targetCell += " + " + std::to_string(metricCount - 2) + " more...";
    auto minPods = json::integer(o, "spec.minReplicas");
    PrintedRow row;
    row.cells = {name(o),
                 json::text(o, "spec.scaleTargetRef.kind") + "/" + json::text(o, "spec.scaleTargetRef.name"),
                 targetCell,
                 minPods ? std::to_string(*minPods) : "<unset>",
                 number(o, "spec.maxReplicas"),
                 number(o, "status.currentReplicas"),
                 age(o, now)};
    return row;
}

PrintedRow printPodDisruptionBudget(const object& o, Clock::time_point now) {
    PrintedRow row;
    // A budget sets either minAvailable or maxUnavailable, so one of these two cells normally
    // reads "N/A".
    row.cells = {name(o), intOrString(o, "spec.minAvailable"), intOrString(o, "spec.maxUnavailable"),
                 number(o, "status.disruptionsAllowed"), age(o, now)};
    return row;
}

// Subjects are sorted by kind into three lists, each keeping the order of the binding. Service
// accounts are namespaced and so are written "namespace/name". A subject of another kind appears
// in no cell.
PrintedRow printRoleBinding(const object& o, Clock::time_point now) {
    std::vector<std::string> users, groups, serviceAccounts;
    if (const auto* subjects = json::findArray(o, "subjects"))
        for (const auto& s : *subjects)
            if (const auto* so = json::asObject(s)) {
                std::string kind = json::text(*so, "kind");
                if (kind == "User") users.push_back(json::text(*so, "name"));
                else if (kind == "Group") groups.push_back(json::text(*so, "name"));
                else if (kind == "ServiceAccount")
                    serviceAccounts.push_back(json::text(*so, "namespace") + "/" + json::text(*so, "name"));
            }
    PrintedRow row;
    row.cells = {name(o), json::text(o, "roleRef.kind") + "/" + json::text(o, "roleRef.name"), age(o, now),
                 join(users, ", "), join(groups, ", "), join(serviceAccounts, ", ")};
    return row;
}

PrintedRow printStorageClass(const object& o, Clock::time_point now) {
    std::string n = name(o);
    // The annotation keys contain dots, so they are looked up on the annotations object itself.
    // Their value must be the string "true"; a JSON boolean does not count.
    if (const auto* annotations = json::findObject(o, "metadata.annotations"))
        for (const char* key : {"storageclass.kubernetes.io/is-default-class", "storageclass.beta.kubernetes.io/is-default-class"})
            if (const auto* v = annotations->if_contains(key); v && v->is_string() && v->as_string() == "true") {
                n += " (default)";
                // Stops after the first match, so a class with both the current and the beta
                // annotation gets " (default)" once.
                break;
            }
    PrintedRow row;
    row.cells = {n,
                 json::text(o, "provisioner"),
                 orDefault(json::text(o, "reclaimPolicy"), "Delete"),
                 orDefault(json::text(o, "volumeBindingMode"), "Immediate"),
                 json::boolean(o, "allowVolumeExpansion"),
                 age(o, now)};
    return row;
}

PrintedRow printWebhookConfiguration(const object& o, Clock::time_point now) {
    const auto* webhooks = json::findArray(o, "webhooks");
    PrintedRow row;
    // Counts the entries of "webhooks", which sits at the top level of the object and not under
    // spec; without the list the count is 0.
    row.cells = {name(o), static_cast<std::int64_t>(webhooks ? webhooks->size() : 0), age(o, now)};
    return row;
}

// The Service as "<namespace>/<name>", "Local" without one; Available from its condition, with
// the reason when it is not "True".
PrintedRow printAPIService(const object& o, Clock::time_point now) {
    std::string service = "Local";
    if (json::findObject(o, "spec.service"))
        service = json::text(o, "spec.service.namespace") + "/" + json::text(o, "spec.service.name");
    std::string available = "Unknown";
    if (const auto* conditions = json::findArray(o, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* condition = json::asObject(c); condition && json::text(*condition, "type") == "Available") {
                available = json::text(*condition, "status");
                // The reason is added for "False" and "Unknown" alike, giving texts such as "False
                // (MissingEndpoints)".
                if (available != "True") available += " (" + json::text(*condition, "reason") + ")";
            }
    PrintedRow row;
    row.cells = {name(o), service, available, age(o, now)};
    return row;
}

PrintedRow printPriorityClass(const object& o, Clock::time_point now) {
    const auto* global = o.if_contains("globalDefault");
    PrintedRow row;
    // The && chain makes the cell a plain boolean: false when the field is absent or of another
    // type, with as_bool reached only for a real boolean.
    row.cells = {name(o), number(o, "value"), global && global->is_bool() && global->as_bool(), age(o, now),
                 json::text(o, "preemptionPolicy")};
    return row;
}

// Status, message and error of the Healthy condition; "Unknown" without one.
PrintedRow printComponentStatus(const object& o, Clock::time_point) {
    std::string status = "Unknown", message, error;
    // A ComponentStatus keeps its conditions at the top level, not under status as the other kinds
    // here do. The row has no age cell, which is why the time parameter is unnamed.
    if (const auto* conditions = json::findArray(o, "conditions"))
        for (const auto& c : *conditions)
            if (const auto* condition = json::asObject(c); condition && json::text(*condition, "type") == "Healthy") {
                status = json::text(*condition, "status") == "True" ? "Healthy" : "Unhealthy";
                message = json::text(*condition, "message");
                error = json::text(*condition, "error");
                break;
            }
    PrintedRow row;
    row.cells = {name(o), status, message, error};
    return row;
}

// The fallback layout for kinds without columns of their own: the name and an absolute creation
// time, not an age, so `now` is not needed.
PrintedRow printGeneric(const object& o, Clock::time_point) {
    std::string created = json::text(o, "metadata.creationTimestamp");
    // Parsing and writing the time again gives it one uniform form. A missing or unreadable time
    // becomes year 1, which is how Go writes its zero time.
    if (auto t = json::parseTimestamp(created)) created = json::timestamp(*t);
    else created = "0001-01-01T00:00:00Z";
    PrintedRow row;
    row.cells = {name(o), created};
    return row;
}

}  // namespace

std::string formatLabelMap(const object* labels) {
    if (!labels || labels->empty()) return "<none>";
    std::vector<std::string> pairs;
    for (const auto& [key, v] : *labels) pairs.push_back(std::string(key) + "=" + (v.is_string() ? std::string(v.as_string()) : ""));
    // Sorting makes the cell independent of the order of keys in the JSON: {"b": "2", "a": "1"}
    // gives "a=1,b=2". A value that is not a string leaves "key=".
    std::sort(pairs.begin(), pairs.end());
    return join(pairs, ",");
}

std::string formatSelector(const object* selector, bool formatted) {
    std::vector<std::pair<std::string, std::string>> requirements;
    if (selector) {
        if (const auto* labels = json::findObject(*selector, "matchLabels"))
            for (const auto& [key, v] : *labels)
                requirements.emplace_back(std::string(key), std::string(key) + "=" + (v.is_string() ? std::string(v.as_string()) : ""));
        if (const auto* expressions = json::findArray(*selector, "matchExpressions"))
            for (const auto& e : *expressions) {
                const auto* eo = json::asObject(e);
                if (!eo) continue;
                std::string key = json::text(*eo, "key");
                std::string op = json::text(*eo, "operator");
                std::vector<std::string> values;
                if (const auto* list = json::findArray(*eo, "values"))
                    for (const auto& v : *list)
                        if (v.is_string()) values.emplace_back(v.as_string());
                // The values are sorted as well, so two selectors that differ only in the order of
                // values print alike.
                std::sort(values.begin(), values.end());
                // One unknown operator replaces the whole text, including requirements already
                // collected, because a partial selector would read as a broader one.
                if (op == "In") requirements.emplace_back(key, key + " in (" + join(values, ",") + ")");
                else if (op == "NotIn") requirements.emplace_back(key, key + " notin (" + join(values, ",") + ")");
                else if (op == "Exists") requirements.emplace_back(key, key);
                else if (op == "DoesNotExist") requirements.emplace_back(key, "!" + key);
                else return formatted ? "<error>" : "<invalid>";
            }
    }
    // Compares keys alone, and the stable sort keeps requirements on the same key in the order
    // collected: the label first, then its expressions. Comparing the texts would move "!key" away
    // from its key, since "!" sorts before letters.
    std::stable_sort(requirements.begin(), requirements.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (const auto& r : requirements) texts.push_back(r.second);
    std::string out = join(texts, ",");
    if (formatted && out.empty()) return "<none>";
    return out;
}

// Reads "containers" only, so init containers are left out. Values follow the order of the spec,
// which keeps the names cell and the images cell of one row in the same order.
std::string joinedContainers(const object& podSpec, const char* field) {
    std::vector<std::string> values;
    if (const auto* containers = json::findArray(podSpec, "containers"))
        for (const auto& c : *containers)
            if (const auto* co = json::asObject(c)) values.push_back(json::text(*co, field));
    return join(values, ",");
}

// Keys are "<group>/<plural>", and the core group is empty, hence "/pods". An unlisted key gives
// an empty Printer, which must be tested before it is called. "default" is a key like the others:
// a failed lookup does not fall back to it, so a caller wanting the generic row has to ask for it.
// The map is built once, on the first call.
Printer printerFor(const std::string& key) {
    static const std::map<std::string, Printer> printers{
        {"/pods", printPod},
        {"/nodes", printNode},
        {"/namespaces",
         [](const object& o, Clock::time_point now) {
             PrintedRow row;
             row.cells = {name(o), json::text(o, "status.phase"), age(o, now)};
             return row;
         }},
        {"/services", printService},
        {"/endpoints", printEndpoints},
        {"discovery.k8s.io/endpointslices", printEndpointSlice},
        {"/configmaps",
         [](const object& o, Clock::time_point now) {
             PrintedRow row;
             // Text and binary entries live in separate maps, and the cell shows their sum: two
             // keys in data and one in binaryData give 3.
             row.cells = {name(o), keyCount(o, "data") + keyCount(o, "binaryData"), age(o, now)};
             return row;
         }},
        {"/secrets",
         [](const object& o, Clock::time_point now) {
             PrintedRow row;
             // The number of keys is shown and no value from data reaches the row.
             row.cells = {name(o), json::text(o, "type"), keyCount(o, "data"), age(o, now)};
             return row;
         }},
        {"/events", printEvent},
        {"/persistentvolumes", printPersistentVolume},
        {"/persistentvolumeclaims", printPersistentVolumeClaim},
        {"/serviceaccounts",
         [](const object& o, Clock::time_point now) {
             PrintedRow row;
             row.cells = {name(o), age(o, now)};
             return row;
         }},
        {"apps/deployments", printDeployment},
        {"apps/replicasets", printReplicaSet},
        {"apps/statefulsets", printStatefulSet},
        {"apps/daemonsets", printDaemonSet},
        {"batch/jobs", printJob},
        {"batch/cronjobs", printCronJob},
        {"networking.k8s.io/ingresses", printIngress},
        {"autoscaling/horizontalpodautoscalers", printHorizontalPodAutoscaler},
        {"policy/poddisruptionbudgets", printPodDisruptionBudget},
        {"rbac.authorization.k8s.io/roles", printGeneric},
        {"rbac.authorization.k8s.io/clusterroles", printGeneric},
        {"rbac.authorization.k8s.io/rolebindings", printRoleBinding},
        {"rbac.authorization.k8s.io/clusterrolebindings", printRoleBinding},
        {"storage.k8s.io/storageclasses", printStorageClass},
        {"apiextensions.k8s.io/customresourcedefinitions", printGeneric},
        {"coordination.k8s.io/leases",
         [](const object& o, Clock::time_point now) {
             PrintedRow row;
             row.cells = {name(o), json::text(o, "spec.holderIdentity"), age(o, now)};
             return row;
         }},
        {"admissionregistration.k8s.io/mutatingwebhookconfigurations", printWebhookConfiguration},
        {"admissionregistration.k8s.io/validatingwebhookconfigurations", printWebhookConfiguration},
        {"apiregistration.k8s.io/apiservices", printAPIService},
        {"scheduling.k8s.io/priorityclasses", printPriorityClass},
        {"/componentstatuses", printComponentStatus},
        {"default", printGeneric},
    };
    auto found = printers.find(key);
    return found == printers.end() ? Printer() : found->second;
}

}  // namespace kubetest
