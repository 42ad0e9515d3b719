/*
 * Turns one decoded event into the strings and rows of its detail, giving an absent field a fixed
 * fallback or leaving its row out. The result holds its own copies, so it does not follow the
 * event.
 */
#include "Dorvane/events/FirehoseDetailContent.h"

namespace dorvane::events {

FirehoseDetailContent FirehoseDetailContent::of(const FirehoseEvent& event, bool canOpenObject)
{
    FirehoseDetailContent content;
    content.chipText = event.type.value_or("Event");
    // An absent type is unequal to "Normal", so the chip reads "Event" with the warning severity.
    content.chipSeverity = event.type == "Normal" ? components::StatusSeverity::inactive
                                                  : components::StatusSeverity::warning;
    content.heading = event.reason.value_or("\u2014");
    content.messageIsPlaceholder = !event.message || event.message->empty();
    content.message = content.messageIsPlaceholder ? "No message." : *event.message;

    content.objectRows.push_back({"Involved", event.objectLabel(), canOpenObject});
    const auto& object = event.involvedObject;
    // An empty namespace on the object still counts as present and keeps the event's own from
    // being used.
    const auto ns = object && object->namespaceName ? object->namespaceName : event.metadata.namespaceName;
    if (ns)
        content.objectRows.push_back({"Namespace", *ns});
    if (object && object->apiVersion)
        content.objectRows.push_back({"API version", *object->apiVersion});

    content.lastSeen = event.effectiveTime();
    // Compared with the effective time, so a single sighting shows one time.
    if (event.firstTimestamp && *event.firstTimestamp != content.lastSeen)
        content.firstSeen = event.firstTimestamp;
    if (event.count && *event.count >= 2)
        content.occurrences = std::to_string(*event.count);

    if (const auto source = event.sourceText())
        content.provenanceRows.push_back({"Reported by", *source});
    if (event.metadata.name)
        content.provenanceRows.push_back({"Event name", *event.metadata.name});
    return content;
}

} // namespace dorvane::events
