#include "Dorvane/yaml/YAMLTabModel.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/client/Utf8.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/yaml/YAMLReapply.h"
#include "Dorvane/yaml/YAMLRendering.h"
#include "Platform/async/MainExecutor.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace dorvane::editing {

namespace asio = boost::asio;
using client::JSONValue;

struct YAMLTabModel::State {
    YAMLTabModel* owner = nullptr;
    client::ResourceKind kind;
    watch::RowItem row;
    std::string path;
    std::optional<JSONValue> object;
    std::optional<std::string> rawJSON;
    std::optional<std::string> fetchError;

    std::string text;
    bool showManagedFields = false;
    bool valuesRevealed = false;
    bool editing = false;
    std::string draft;
    std::string draftStart;
    bool saving = false;
    std::optional<std::string> saveError;
    std::optional<ConflictState> conflict;
    std::vector<std::string> warnings;

    bool masking() const { return SecretMasking::masks(kind) && !valuesRevealed; }

    // The rendering shown and edited, masked while the values are hidden.
    std::optional<std::string> render(const JSONValue& value, bool includeManagedFields) const
    {
        return renderYAML(masking() ? SecretMasking::masked(value) : value, includeManagedFields);
    }

    void changed()
    {
        if (owner)
            owner->changed();
    }
};

namespace {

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
                                          std::string path)
{
    std::string body;
    std::optional<JSONValue> live;
    std::optional<std::string> failure;
    try {
        body = co_await client.get(path);
        live = JSONValue::parse(body);
    } catch (...) {
        failure = client::exceptionText(std::current_exception());
    }
    auto state = weak.lock();
    if (!state || !state->owner)
        co_return;
    if (failure) {
        state->saveError = std::string(YAMLTabModel::reloadErrorPrefix) + *failure;
        state->changed();
        co_return;
    }
    ConflictState conflict;
    conflict.id = newConflictId();
    conflict.liveYAML = state->render(*live, false).value_or(client::decodeUtf8Lossy(body));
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
                               std::string path, std::string body, bool closesConflict)
{
    std::optional<client::DynamicClient::WriteResult> result;
    bool conflicted = false;
    std::optional<std::string> failure;
    try {
        result = co_await client.put(path, {}, "application/yaml", std::move(body));
    } catch (const client::DynamicClientError& error) {
        if (error.kind() == client::DynamicClientError::Kind::conflict)
            conflicted = true;
        else
            failure = error.description();
    } catch (...) {
        failure = client::exceptionText(std::current_exception());
    }
    auto state = weak.lock();
    if (!state || !state->owner)
        co_return;
    state->saving = false;
    if (result) {
        state->conflict.reset();
        state->editing = false;
        state->draft.clear();
        state->draftStart.clear();
        state->warnings = std::move(result->warnings);
    } else if (failure) {
        if (closesConflict)
            state->conflict.reset();
        state->saveError = std::string(YAMLTabModel::saveErrorPrefix) + *failure;
    }
    state->changed();
    if (conflicted) {
        state.reset();
        co_await reloadAfterConflict(std::move(weak), std::move(client), std::move(path));
    }
}

} // namespace

YAMLTabModel::YAMLTabModel(std::shared_ptr<ClusterSession> session, client::ResourceKind kind, watch::RowItem row,
                           std::optional<JSONValue> object, std::optional<std::string> rawJSON,
                           std::optional<std::string> fetchError)
    : session_(std::move(session)), state_(std::make_shared<State>())
{
    state_->owner = this;
    state_->path = kind.collectionPath(kind.namespaced ? row.namespaceName : std::nullopt) + "/" + row.name;
    state_->kind = std::move(kind);
    state_->row = std::move(row);
    state_->object = std::move(object);
    state_->rawJSON = std::move(rawJSON);
    state_->fetchError = std::move(fetchError);
    refreshText();
}

YAMLTabModel::~YAMLTabModel() { state_->owner = nullptr; }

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
        rendered = std::string("The object could not be shown as YAML.");
    s.text = rendered ? std::move(*rendered) : client::decodeUtf8Lossy(*s.rawJSON);
}

const client::ResourceKind& YAMLTabModel::kind() const { return state_->kind; }
const std::string& YAMLTabModel::objectPath() const { return state_->path; }
const std::string& YAMLTabModel::yamlText() const { return state_->text; }
bool YAMLTabModel::canEdit() const { return state_->object.has_value(); }
bool YAMLTabModel::showManagedFields() const { return state_->showManagedFields; }
bool YAMLTabModel::masksValues() const { return SecretMasking::masks(state_->kind); }
bool YAMLTabModel::valuesRevealed() const { return state_->valuesRevealed; }
bool YAMLTabModel::editing() const { return state_->editing; }
const std::string& YAMLTabModel::draft() const { return state_->draft; }
bool YAMLTabModel::saving() const { return state_->saving; }
const std::optional<std::string>& YAMLTabModel::saveError() const { return state_->saveError; }
const std::optional<ConflictState>& YAMLTabModel::conflict() const { return state_->conflict; }
const std::vector<std::string>& YAMLTabModel::warnings() const { return state_->warnings; }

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
    s.saveError.reset();
    s.warnings.clear();
    s.editing = true;
    changed();
}

void YAMLTabModel::cancelEditing()
{
    if (state_->saving)
        return;
    state_->editing = false;
    state_->draft.clear();
    state_->draftStart.clear();
    state_->saveError.reset();
    changed();
}

void YAMLTabModel::setDraft(std::string draft)
{
    if (state_->draft == draft || state_->saving)
        return;
    state_->draft = std::move(draft);
    changed();
}

void YAMLTabModel::save()
{
    State& s = *state_;
    const auto& client = session_->dynamicClient();
    if (!client || !s.editing || s.saving || s.conflict)
        return;
    s.saveError.reset();
    std::string body;
    try {
        body = bodyFor(s, s.draft, storedValues(s));
    } catch (...) {
        s.saveError = std::string(saveErrorPrefix) + client::exceptionText(std::current_exception());
        changed();
        return;
    }
    s.saving = true;
    changed();
    asio::co_spawn(async::mainExecutor(), runWrite(state_, *client, s.path, std::move(body), false), asio::detached);
}

void YAMLTabModel::reapply()
{
    State& s = *state_;
    const auto& client = session_->dynamicClient();
    if (!client || !s.conflict || s.saving)
        return;
    std::string body;
    try {
        body = bodyFor(s, YAMLReapply::apply(s.draft, s.conflict->liveRV), s.conflict->liveSecretValues);
    } catch (...) {
        s.conflict.reset();
        s.saveError = std::string(saveErrorPrefix) + client::exceptionText(std::current_exception());
        changed();
        return;
    }
    s.saving = true;
    changed();
    asio::co_spawn(async::mainExecutor(), runWrite(state_, *client, s.path, std::move(body), true), asio::detached);
}

void YAMLTabModel::discardEdits()
{
    if (state_->saving)
        return;
    state_->conflict.reset();
    state_->editing = false;
    state_->draft.clear();
    state_->draftStart.clear();
    state_->saveError.reset();
    changed();
}

void YAMLTabModel::keepEditing()
{
    if (state_->saving || !state_->conflict)
        return;
    state_->conflict.reset();
    changed();
}

void YAMLTabModel::dismissWarnings()
{
    if (state_->warnings.empty())
        return;
    state_->warnings.clear();
    changed();
}

} // namespace dorvane::editing
