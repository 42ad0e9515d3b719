#include "Dorvane/helm/HelmDetailContent.h"

#include "Dorvane/components/JoinedText.h"

namespace dorvane::helm {

namespace {

const ChartSummary* summaryOf(const HelmModel& model, const std::string& uid)
{
    const auto found = model.summaries().find(uid);
    return found == model.summaries().end() ? nullptr : &found->second;
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

} // namespace

HelmDetailContent HelmDetailContent::of(const HelmModel& model, const HelmRelease& release, const DateText& dateText)
{
    HelmDetailContent content;
    const auto& shown = model.displayedRevision(release);
    content.name = release.name;
    content.status = shown.status;
    content.severity = helmStatusSeverity(shown.status);
    if (shown.revision != release.newest().revision)
        content.viewingTag = "viewing v" + std::to_string(shown.revision);
    const ChartSummary* summary = summaryOf(model, shown.uid);
    if (!summary)
        summary = summaryOf(model, release.newest().uid);
    std::vector<std::string> subtitle{release.namespaceName};
    if (summary)
        subtitle.push_back(summary->chart);
    content.subtitle = components::joined(subtitle, " \u00b7 ");
    content.headerAccessibilityLabel =
        release.name + ", " + shown.status + ", revision " + std::to_string(shown.revision) + ", " + content.subtitle;
    for (const auto& revision : release.revisions) {
        HistoryRow row;
        row.revision = revision.revision;
        row.label = "v" + std::to_string(revision.revision);
        row.status = revision.status;
        row.severity = helmStatusSeverity(revision.status);
        if (revision.created)
            row.date = dateText(*revision.created);
        row.displayed = revision.uid == shown.uid;
        row.help = row.displayed ? std::string("This revision is on display")
                                 : "Show revision " + std::to_string(revision.revision);
        std::vector<std::string> spoken{"Revision " + std::to_string(revision.revision), revision.status};
        if (row.date)
            spoken.push_back(*row.date);
        if (row.displayed)
            spoken.emplace_back("on display");
        row.accessibilityLabel = components::joined(spoken, ", ");
        content.history.push_back(std::move(row));
    }
    return content;
}

std::optional<std::int64_t> HelmDetailContent::revisionSelection(const HelmRelease& release, std::int64_t clicked)
{
    if (clicked == release.newest().revision)
        return std::nullopt;
    return clicked;
}

std::vector<HelmDetailContent::Fact> HelmDetailContent::chartFacts(const HelmReleasePayload& payload)
{
    static const HelmReleasePayload::ChartMeta none;
    const auto& meta = payload.chart && payload.chart->metadata ? *payload.chart->metadata : none;
    std::vector<Fact> facts{{"Chart", meta.name.value_or("\u2014"), true},
                            {"Version", meta.version.value_or("\u2014"), true},
                            {"App version", meta.appVersion.value_or("\u2014"), true}};
    if (hasText(meta.description))
        facts.push_back({"Description", *meta.description, false});
    if (hasText(meta.home))
        facts.push_back({"Home", *meta.home, true});
    if (meta.sources && !meta.sources->empty())
        facts.push_back({"Sources", components::joined(*meta.sources, "\n"), true});
    return facts;
}

std::vector<HelmDetailContent::Fact> HelmDetailContent::revisionFacts(const HelmReleasePayload& payload,
                                                                      const DateText& dateText)
{
    std::vector<Fact> facts;
    const auto* info = payload.info ? &*payload.info : nullptr;
    auto dateOf = [&](const std::optional<std::string>& text) -> std::optional<std::string> {
        const auto date = HelmModel::parseDate(text);
        return date ? std::optional<std::string>(dateText(*date)) : std::nullopt;
    };
    if (info && hasText(info->description))
        facts.push_back({"Action", *info->description, false});
    facts.push_back({"First deployed", (info ? dateOf(info->firstDeployed) : std::nullopt).value_or("\u2014"), true});
    facts.push_back({"Last deployed", (info ? dateOf(info->lastDeployed) : std::nullopt).value_or("\u2014"), true});
    if (info)
        if (const auto deleted = dateOf(info->deleted))
            facts.push_back({"Uninstalled", *deleted, true});
    return facts;
}

std::optional<std::string> HelmDetailContent::notes(const HelmReleasePayload& payload)
{
    if (payload.info && hasText(payload.info->notes))
        return payload.info->notes;
    return std::nullopt;
}

std::pair<std::string, std::string> HelmDetailContent::emptyValues(HelmModel::ValuesSource source)
{
    if (source == HelmModel::ValuesSource::supplied)
        return {"No user-supplied values",
                "This release was installed without overrides \u2014 the chart's defaults apply unchanged."};
    return {"No chart defaults", "The chart ships no default values."};
}

std::string HelmDetailContent::renderedCountText(std::size_t documents)
{
    return std::to_string(documents) + " rendered object" + (documents == 1 ? "" : "s");
}

} // namespace dorvane::helm
