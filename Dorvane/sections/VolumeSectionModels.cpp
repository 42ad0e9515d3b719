/*
 * Builds the detail sections of persistent volume claims and of persistent volumes, one card for
 * each object. Both builders read metadata, spec and status, open the card with a phase chip
 * coloured by their own severity table, then add rows for the values they find. The two cards link
 * to each other: a claim to its volume by name, a volume to its claim through claimRef.
 */
#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"

namespace dorvane::sections {

namespace {

// Looks up the "storage" entry of a string map inside the parent. With key "requests",
// {"requests": {"storage": "10Gi"}} gives "10Gi". No parent or no such entry gives none, and the
// callers then leave the row out.
std::optional<std::string> storageEntry(const std::optional<Fields>& parent, std::string_view key)
{
    if (!parent)
        return std::nullopt;
    const auto map = parent->stringMap(key);
    const auto found = map.find("storage");
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

// An absent phase equals none of the literals, so it ends as unknown together with phases not
// listed here. The match is exact, including case.
StatusSeverity claimPhaseSeverity(const std::optional<std::string>& phase)
{
    if (phase == "Bound")
        return StatusSeverity::ok;
    if (phase == "Pending")
        return StatusSeverity::progressing;
    if (phase == "Lost")
        return StatusSeverity::error;
    return StatusSeverity::unknown;
}

// Kept apart from the claim table because the phases differ: Available and Released exist for
// volumes only, and Lost for claims only.
StatusSeverity volumePhaseSeverity(const std::optional<std::string>& phase)
{
    if (phase == "Bound")
        return StatusSeverity::ok;
    if (phase == "Available")
        return StatusSeverity::inactive;
    if (phase == "Pending")
        return StatusSeverity::progressing;
    if (phase == "Released")
        return StatusSeverity::warning;
    if (phase == "Failed")
        return StatusSeverity::error;
    return StatusSeverity::unknown;
}

// The first source present wins, in the order csi, nfs, hostPath, local. An nfs source with server
// "nas" and path "/data" gives "NFS nas:/data". Any other kind of source gives none, and the card
// then has no Source row.
std::optional<std::string> sourceSummary(const Fields& spec)
{
    if (const auto csi = childFields(spec, "csi"))
        return "CSI " + csi->requiredString("driver") + " \u00b7 " + csi->requiredString("volumeHandle");
    if (const auto nfs = childFields(spec, "nfs"))
        return "NFS " + nfs->requiredString("server") + ":" + nfs->requiredString("path");
    if (const auto hostPath = childFields(spec, "hostPath"))
        return "hostPath " + hostPath->requiredString("path");
    if (const auto local = childFields(spec, "local"))
        return "local " + local->requiredString("path");
    return std::nullopt;
}

} // namespace

SectionModel persistentVolumeClaimSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto spec = childFields(root, "spec");
    const auto status = childFields(root, "status");
    const auto phase = status ? status->optionalString("phase") : std::nullopt;

    SectionCard claim{"Claim", {}};
    claim.items.push_back(ChipRow{{{phase.value_or("Unknown"), claimPhaseSeverity(phase)}}});
    claim.items.push_back(
        KeyValueItem{"Storage class", spec ? spec->optionalString("storageClassName").value_or("default") : "default", true});
    // The requested size comes from spec.resources and the capacity from status, so the two rows
    // can differ, and a claim without a reported capacity shows only the first.
    if (const auto requested = storageEntry(spec ? childFields(*spec, "resources") : std::nullopt, "requests"))
        claim.items.push_back(KeyValueItem{"Requested", *requested, true});
    if (const auto capacity = storageEntry(status, "capacity"))
        claim.items.push_back(KeyValueItem{"Capacity", *capacity, true});
    // The status list wins even when empty: it is what the volume grants.
    std::vector<std::string> modes;
    // Presence is tested with find, not by the list being empty; testing emptiness would bring
    // back the modes of the spec for a status that lists none.
    if (status && status->find("accessModes"))
        modes = status->stringArray("accessModes");
    else if (spec)
        modes = spec->stringArray("accessModes");
    claim.items.push_back(KeyValueItem{"Access modes", joined(modes, ", "), true});
    // Filesystem is the usual mode and gets no row; a value such as "Block" does.
    if (spec)
        if (const auto mode = spec->optionalString("volumeMode"); mode && *mode != "Filesystem")
            claim.items.push_back(KeyValueItem{"Volume mode", *mode, true});
    const auto volumeName = spec ? spec->optionalString("volumeName") : std::nullopt;
    // An empty volume name counts as unbound, just like a missing one. The link carries no
    // namespace because persistent volumes are cluster-scoped, and no uid because the claim's spec
    // gives only the name.
    if (volumeName && !volumeName->empty())
        claim.items.push_back(LinkListItem{
            "Volume", {{*volumeName, {"persistentvolumes", std::nullopt, std::nullopt, *volumeName}, std::nullopt}}});
    else
        claim.items.push_back(BannerItem{StatusSeverity::progressing, "Not bound to a volume yet."});

    SectionModel model;
    model.blocks.push_back(claim);
    return model;
}

// Unlike a claim, a volume states its capacity in spec, so status serves only for the phase here.
// Without a spec the card still shows the phase, empty access modes, "Retain" and a dash for the
// storage class.
SectionModel persistentVolumeSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto spec = childFields(root, "spec");
    const auto status = childFields(root, "status");
    const auto phase = status ? status->optionalString("phase") : std::nullopt;

    SectionCard volume{"Volume", {}};
    volume.items.push_back(ChipRow{{{phase.value_or("Unknown"), volumePhaseSeverity(phase)}}});
    if (const auto capacity = storageEntry(spec, "capacity"))
        volume.items.push_back(KeyValueItem{"Capacity", *capacity, true});
    volume.items.push_back(KeyValueItem{"Access modes", spec ? joined(spec->stringArray("accessModes"), ", ") : "", true});
    volume.items.push_back(KeyValueItem{
        "Reclaim policy", spec ? spec->optionalString("persistentVolumeReclaimPolicy").value_or("Retain") : "Retain", true});
    volume.items.push_back(
        KeyValueItem{"Storage class", spec ? spec->optionalString("storageClassName").value_or("\u2014") : "\u2014", true});
    if (spec) {
        if (const auto source = sourceSummary(*spec))
            volume.items.push_back(KeyValueItem{"Source", *source, true});
        if (const auto claim = childFields(*spec, "claimRef"))
            if (const auto name = claim->optionalString("name")) {
                // A claimRef without a name gives no link. A missing namespace reads "?" in the
                // title, as in "?/data", but the link target keeps it absent instead of taking the
                // placeholder.
                const auto namespaceName = claim->optionalString("namespace");
                volume.items.push_back(LinkListItem{
                    "Claim",
                    {{namespaceName.value_or("?") + "/" + *name,
                      {"persistentvolumeclaims", namespaceName, claim->optionalString("uid"), *name},
                      std::nullopt}}});
            }
    }

    SectionModel model;
    model.blocks.push_back(volume);
    return model;
}

} // namespace dorvane::sections
