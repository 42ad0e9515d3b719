#include "Dorvane/helm/HelmPaneContent.h"

#include "Dorvane/helm/HelmModel.h"

namespace dorvane::helm {

HelmPaneContent HelmPaneContent::of(const HelmModel& model)
{
    using State = HelmModel::LoadState::Case;
    using Action = Placeholder::Action;
    HelmPaneContent content;
    const auto& state = model.state();
    content.reading = state.kind == State::loading;
    if (state.kind == State::loaded && model.lastRefresh()) {
        const auto count = model.releases().size();
        content.countText = std::to_string(count) + " release" + (count == 1 ? "" : "s") + " \u00b7 refreshed";
    }
    switch (state.kind) {
    case State::idle:
        content.kind = Case::progress;
        return content;
    case State::denied:
        content.kind = Case::placeholder;
        content.placeholder = Placeholder{"Access denied", "lock.slash",
                                          "Reading Helm releases needs get/list on Secrets \u2014 the ledger lives in "
                                          "sh.helm.release.v1.* Secrets.\n" +
                                              state.message,
                                          true, Action::none, {}};
        return content;
    case State::error:
        content.kind = Case::placeholder;
        content.placeholder = Placeholder{"Couldn't list releases", "exclamationmark.triangle", state.message, true,
                                          Action::retry, "Retry"};
        return content;
    case State::loading:
        if (model.releases().empty()) {
            content.kind = Case::progress;
            return content;
        }
        break;
    case State::loaded:
        break;
    }
    if (model.releases().empty()) {
        content.kind = Case::placeholder;
        content.placeholder = Placeholder{
            "No Helm releases", "shippingbox",
            "No release ledger found in this scope. Releases appear here when helm or a Helm-based controller installs "
            "a chart. GitOps tools that render charts themselves (Argo CD applications) don't write release records.",
            false, Action::none, {}};
        return content;
    }
    if (model.visibleReleases().empty()) {
        content.kind = Case::placeholder;
        content.placeholder = Placeholder{"No releases match", "line.3.horizontal.decrease.circle",
                                          "Nothing matches the search.", false, Action::clearSearch, "Clear search"};
        return content;
    }
    content.kind = Case::table;
    return content;
}

} // namespace dorvane::helm
