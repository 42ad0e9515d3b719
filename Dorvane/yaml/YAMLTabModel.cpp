#include "Dorvane/yaml/YAMLTabModel.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/client/Utf8.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/yaml/YAMLReapply.h"
#include "Dorvane/yaml/YAMLRendering.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunToCompletion.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace dorvane::editing {

namespace asio = boost::asio;
using client::JSONValue;
using writes::MutationService;
using writes::WriteOutcome;

struct YAMLTabModel::State {
    async::WeakOwner<YAMLTabModel> owner;
    client::ResourceKind kind;
    watch::RowItem row;
    std::optional<JSONValue> object;
    std::optional<std::string> rawJSON;
    std::optional<std::string> fetchError;

    std::string text;
    bool showManagedFields = false;
    bool valuesRevealed = false;
    bool editing = false;
    std::string draft;
    std::string draftStart;
    WriteOutcome outcome;
    std::optional<ConflictState> conflict;

    bool masking() const { return SecretMasking::masks(kind) && !valuesRevealed; }

    // The rendering shown and edited, masked while the values are hidden.
    std::optional<std::string> render(const JSONValue& value, bool includeManagedFields) const
    {
        return renderYAML(masking() ? SecretMasking::masked(value) : value, includeManagedFields);
    }

    void changed()
    {
        if (auto self = owner.lock())
            self->changed();
    }
};

namespace {

constexpr std::string_view unrenderableText = "The object could not be shown as YAML.";

// The body sent for a draft: a Secret's masks replaced by the values they stand for.
std::string bodyFor(const YAMLTabModel::State& state, const std::string& text, const SecretMasking::Values& values)
{
    if (!SecretMasking::masks(state.kind) || text.find(SecretMasking::maskText) == std::string::npos)
        return text;
    return SecretMasking::restored(text, values);
}

SecretMasking::Values storedValues(const YAMLTabModel::State& state)
{
    return state.object ? SecretMasking::valuesOf(*state.object) : SecretMasking::Values{};
}

std::string newConflictId()
{
    static boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

// The GET after a 409: records the conflict, or says why it could not.
asio::awaitable<void> reloadAfterConflict(std::weak_ptr<YAMLTabModel::State> weak, client::DynamicClient client,
                                          client::ResourceKind kind, watch::RowItem row)
{
    std::string body;
    std::optional<JSONValue> live;
    std::optional<std::string> failure;
    try {
        body = co_await client.get(MutationService::objectPath(kind, row.namespaceName, row.name));
        live = JSONValue::parse(body);
    } catch (...) {
        failure = client::exceptionText(std::current_exception());
    }
    auto state = weak.lock();
    if (!state || state->owner.expired())
        co_return;
    if (failure) {
        state->outcome = WriteOutcome::failed(std::string(YAMLTabModel::reloadErrorPrefix) + *failure);
        state->changed();
        co_return;
    }
    ConflictState conflict;
    conflict.id = newConflictId();
    // As in the tab itself, the raw body stands in for a rendering only when it shows no hidden values.
    conflict.liveYAML = state->render(*live, false)
                            .value_or(state->masking() ? std::string(unrenderableText) : client::decodeUtf8Lossy(body));
    const JSONValue* version = live->path({"metadata", "resourceVersion"});
    conflict.liveRV = version && version->string() ? *version->string() : std::string();
    conflict.draftYAML = state->draft;
    conflict.liveSecretValues = SecretMasking::valuesOf(*live);
    state->conflict = std::move(conflict);
    state->changed();
}

// One PUT of `body`; `closesConflict` for a re-apply, whose failure other than a conflict closes the
// conflict view.
asio::awaitable<void> runWrite(std::weak_ptr<YAMLTabModel::State> weak, client::DynamicClient client,
                               client::ResourceKind kind, watch::RowItem row, std::string body, bool closesConflict)
{
    std::optional<MutationService::Warnings> warnings;
    bool conflicted = false;
    std::optional<std::string> failure;
    try {
        warnings = co_await MutationService::replaceObject(client, kind, row.namespaceName, row.name, std::move(body));
    } catch (const client::DynamicClientError& error) {
        if (error.kind() == client::DynamicClientError::Kind::conflict)
            conflicted = true;
        else
            failure = error.description();
    } catch (...) {
        failure = client::exceptionText(std::current_exception());
    }
    auto state = weak.lock();
    if (!state || state->owner.expired())
        co_return;
    if (warnings) {
        state->conflict.reset();
        state->editing = false;
        state->draft.clear();
        state->draftStart.clear();
        state->outcome = WriteOutcome::succeeded(std::move(*warnings));
    } else if (failure) {
        if (closesConflict)
            state->conflict.reset();
        state->outcome = WriteOutcome::failed(std::string(YAMLTabModel::saveErrorPrefix) + *failure);
    } else {
        state->outcome = {}; // a conflict: the reload below decides what is shown
    }
    state->changed();
    if (conflicted) {
        state.reset();
        co_await reloadAfterConflict(std::move(weak), std::move(client), std::move(kind), std::move(row));
    }
}

} // namespace

YAMLTabModel::YAMLTabModel(std::shared_ptr<ClusterSession> session, client::ResourceKind kind, watch::RowItem row,
                           std::optional<JSONValue> object, std::optional<std::string> rawJSON,
                           std::optional<std::string> fetchError)
    : session_(std::move(session)), state_(std::make_shared<State>())
{
    state_->owner = anchor_.handle();
    state_->kind = std::move(kind);
    state_->row = std::move(row);
    state_->object = std::move(object);
    state_->rawJSON = std::move(rawJSON);
    state_->fetchError = std::move(fetchError);
    refreshText();
}

YAMLTabModel::~YAMLTabModel() = default;

void YAMLTabModel::setLoaded(std::optional<JSONValue> object, std::optional<std::string> rawJSON,
                             std::optional<std::string> fetchError)
{
    state_->object = std::move(object);
    state_->rawJSON = std::move(rawJSON);
    state_->fetchError = std::move(fetchError);
    refreshText();
    changed();
}

void YAMLTabModel::refreshText()
{
    State& s = *state_;
    if (!s.rawJSON) {
        s.text = s.fetchError ? *s.fetchError : std::string(loadingText);
        return;
    }
    std::optional<std::string> rendered;
    if (s.object)
        rendered = s.render(*s.object, s.showManagedFields);
    // The raw body is the fallback for an object that does not render, but never shows a Secret's
    // values while they are hidden.
    if (!rendered && s.masking())
        rendered = std::string(unrenderableText);
    s.text = rendered ? std::move(*rendered) : client::decodeUtf8Lossy(*s.rawJSON);
}

const client::ResourceKind& YAMLTabModel::kind() const { return state_->kind; }
std::string YAMLTabModel::objectPath() const
{
    return MutationService::objectPath(state_->kind, state_->row.namespaceName, state_->row.name);
}
const std::string& YAMLTabModel::yamlText() const { return state_->text; }
bool YAMLTabModel::canEdit() const { return state_->object.has_value(); }
bool YAMLTabModel::showManagedFields() const { return state_->showManagedFields; }
bool YAMLTabModel::masksValues() const { return SecretMasking::masks(state_->kind); }
bool YAMLTabModel::valuesRevealed() const { return state_->valuesRevealed; }
bool YAMLTabModel::editing() const { return state_->editing; }
const std::string& YAMLTabModel::draft() const { return state_->draft; }
const WriteOutcome& YAMLTabModel::outcome() const { return state_->outcome; }
bool YAMLTabModel::saving() const { return state_->outcome.isInFlight(); }
const std::optional<ConflictState>& YAMLTabModel::conflict() const { return state_->conflict; }

bool YAMLTabModel::hasUnsavedDraft() const { return state_->editing && state_->draft != state_->draftStart; }

void YAMLTabModel::setShowManagedFields(bool show)
{
    if (state_->showManagedFields == show)
        return;
    state_->showManagedFields = show;
    refreshText();
    changed();
}

void YAMLTabModel::setValuesRevealed(bool revealed)
{
    if (state_->valuesRevealed == revealed || !masksValues())
        return;
    state_->valuesRevealed = revealed;
    refreshText();
    changed();
}

void YAMLTabModel::beginEditing()
{
    State& s = *state_;
    if (!s.object || s.editing)
        return;
    std::optional<std::string> text = s.render(*s.object, false);
    if (!text && !s.masking() && s.rawJSON)
        text = client::decodeUtf8Lossy(*s.rawJSON);
    s.draft = text.value_or(std::string());
    s.draftStart = s.draft;
    s.outcome = {};
    s.editing = true;
    changed();
}

void YAMLTabModel::cancelEditing()
{
    if (saving())
        return;
    state_->editing = false;
    state_->draft.clear();
    state_->draftStart.clear();
    state_->outcome.dismissFailure();
    changed();
}

void YAMLTabModel::setDraft(std::string draft)
{
    if (state_->draft == draft || saving())
        return;
    state_->draft = std::move(draft);
    changed();
}

void YAMLTabModel::save()
{
    State& s = *state_;
    const auto& client = session_->dynamicClient();
    if (!client || !s.editing || saving() || s.conflict)
        return;
    std::string body;
    try {
        body = bodyFor(s, s.draft, storedValues(s));
    } catch (...) {
        s.outcome = WriteOutcome::failed(std::string(saveErrorPrefix) + client::exceptionText(std::current_exception()));
        changed();
        return;
    }
    s.outcome = WriteOutcome::inFlight();
    changed();
    async::runToCompletion(async::mainExecutor(), runWrite(state_, *client, s.kind, s.row, std::move(body), false), "YAML save");
}

void YAMLTabModel::reapply()
{
    State& s = *state_;
    const auto& client = session_->dynamicClient();
    if (!client || !s.conflict || saving())
        return;
    std::string body;
    try {
        body = bodyFor(s, YAMLReapply::apply(s.draft, s.conflict->liveRV), s.conflict->liveSecretValues);
    } catch (...) {
        s.conflict.reset();
        s.outcome = WriteOutcome::failed(std::string(saveErrorPrefix) + client::exceptionText(std::current_exception()));
        changed();
        return;
    }
    s.outcome = WriteOutcome::inFlight();
    changed();
    async::runToCompletion(async::mainExecutor(), runWrite(state_, *client, s.kind, s.row, std::move(body), true), "YAML re-apply");
}

void YAMLTabModel::discardEdits()
{
    if (saving())
        return;
    state_->conflict.reset();
    state_->editing = false;
    state_->draft.clear();
    state_->draftStart.clear();
    state_->outcome.dismissFailure();
    changed();
}

void YAMLTabModel::keepEditing()
{
    if (saving() || !state_->conflict)
        return;
    state_->conflict.reset();
    changed();
}

void YAMLTabModel::dismissWarnings()
{
    if (state_->outcome.dismissWarnings())
        changed();
}

} // namespace dorvane::editing
