/*
 * Turns a kubeconfig file or text into a KubeConfig. loadKubeConfig reads the bytes under a size
 * limit and hands them to parseKubeConfig, which parses the YAML and walks it through Fields, a
 * view of one mapping that knows its dotted path for error messages. readNamed handles the three
 * lists, with a separate reader for each kind of record. Mainly the shape of the document is
 * checked: Base64 data stays undecoded, and a context's cluster and user names are not looked up.
 * Keys that no reader asks for are ignored.
 */
#include "Platform/kube/KubeConfigLoader.h"

#include "Platform/kube/KubeConfigError.h"
#include "Platform/yaml/JsonBridge.h"
#include "Platform/yaml/Reader.h"
#include "Platform/yaml/ScalarResolver.h"
#include "Platform/yaml/YamlError.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace dorvane::kube {

namespace {

using yaml::Node;

constexpr std::uintmax_t maxKubeConfigBytes = 16 << 20;
constexpr std::string_view execExtensionName = "client.authentication.k8s.io/exec";

// `expectation` must read on from the field's name, such as "must be a list", because the error
// puts it straight after the path and adds the full stop. As this never returns, callers may use
// the node after the check without an else.
[[noreturn]] void invalid(const std::string& path, const Node& node, const std::string& expectation)
{
    throw KubeConfigError(KubeConfigError::Kind::invalidField, path, expectation, node.mark());
}

// Walks one mapping with the dotted path of the fields below it, for messages.
class Fields {
public:
    Fields(const Node& node, std::string path) : node_(node), path_(std::move(path))
    {
        // Refusing other nodes here lets the methods below, and callers that walk the node's
        // entries, rely on a mapping.
        if (!node_.isMapping())
            invalid(path_, node_, "must be a mapping");
    }

    const std::string& path() const { return path_; }
    // The root has an empty path, so its keys get no leading dot: "clusters" at the top,
    // "users[0].user.token" further down.
    std::string pathOf(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." + std::string(key); }

    // The value under `key`; null when missing or written as null.
    const Node* get(std::string_view key) const
    {
        const Node* value = node_.find(key);
        // An explicit null counts as a missing key, so both take the same default in the readers
        // below.
        if (!value || (value->isScalar() && value->isNull()))
            return nullptr;
        return value;
    }

    std::string string(std::string_view key) const { return stringOf(key, get(key)); }

    // The same for the value of an entry already at hand: walking a mapping's entries and looking
    // each key up again would take quadratic time on a large map.
    std::string stringOf(std::string_view key, const Node* value) const
    {
        if (!value || (value->isScalar() && value->isNull()))
            return {};
        // Any scalar is accepted through its text, whatever type YAML would give it; only lists
        // and mappings are refused.
        if (!value->isScalar())
            invalid(pathOf(key), *value, "must be a text");
        return value->text();
    }

    std::optional<std::string> optionalString(std::string_view key) const
    {
        // Keeps apart what string() merges: a missing or null key gives no value, a written empty
        // text gives an empty string.
        if (!get(key))
            return std::nullopt;
        return string(key);
    }

    bool boolean(std::string_view key) const
    {
        const Node* value = get(key);
        if (!value)
            return false;
        // The type must be settled first, because the result of parseBool is dereferenced without
        // a check.
        if (!value->isScalar() || yaml::resolveScalar(*value) != yaml::ScalarType::boolean)
            invalid(pathOf(key), *value, "must be true or false");
        return *yaml::parseBool(value->text());
    }

    std::vector<std::string> strings(std::string_view key) const { return stringsOf(key, get(key)); }

    std::vector<std::string> stringsOf(std::string_view key, const Node* value) const
    {
        std::vector<std::string> result;
        if (!value || (value->isScalar() && value->isNull()))
            return result;
        if (!value->isSequence())
            invalid(pathOf(key), *value, "must be a list of texts");
        for (const auto& item : value->items()) {
            // The path names the list, while the mark points at the offending item.
            if (!item.isScalar())
                invalid(pathOf(key), item, "must be a list of texts");
            result.push_back(item.text());
        }
        return result;
    }

    // The entries of a list of mappings; a missing list is empty.
    const std::vector<Node>* list(std::string_view key) const
    {
        // A missing list gives a null pointer, which callers must test before looping; a written
        // but empty list gives a pointer to an empty vector.
        const Node* value = get(key);
        if (!value)
            return nullptr;
        if (!value->isSequence())
            invalid(pathOf(key), *value, "must be a list");
        return &value->items();
    }

    std::filesystem::path path(std::string_view key, const std::filesystem::path& base) const
    {
        const std::string text = string(key);
        // An empty text must stay an empty path; joined to the base, it would name the folder
        // itself.
        if (text.empty())
            return {};
        std::filesystem::path path(text);
        // With base "/etc/kube", "ca.crt" becomes "/etc/kube/ca.crt". Absolute paths stay as they
        // are, and so do relative ones when the base is empty.
        return path.is_relative() && !base.empty() ? base / path : path;
    }

private:
    // A reference, not a copy: the node must outlive this object.
    const Node& node_;
    std::string path_;
};

std::string indexed(std::string_view list, std::size_t index) { return std::string(list) + "[" + std::to_string(index) + "]"; }

// Checks only the types of the fields. A missing apiVersion or command comes out as an empty
// string, so whoever uses the record has to deal with that.
ExecConfig readExec(const Fields& fields)
{
    ExecConfig exec;
    exec.apiVersion = fields.string("apiVersion");
    exec.command = fields.string("command");
    exec.args = fields.strings("args");
    if (const auto* env = fields.list("env")) {
        for (std::size_t i = 0; i < env->size(); ++i) {
            // The index goes into the path, so an error in the second variable names "env[1]".
            // Order and repeated names are kept.
            Fields variable((*env)[i], indexed(fields.pathOf("env"), i));
            exec.env.push_back({variable.string("name"), variable.string("value")});
        }
    }
    exec.installHint = fields.string("installHint");
    exec.provideClusterInfo = fields.boolean("provideClusterInfo");
    exec.interactiveMode = fields.string("interactiveMode");
    return exec;
}

ClusterRecord readCluster(const Fields& fields, const std::filesystem::path& base)
{
    ClusterRecord cluster;
    cluster.server = fields.string("server");
    cluster.tlsServerName = fields.string("tls-server-name");
    cluster.insecureSkipTlsVerify = fields.boolean("insecure-skip-tls-verify");
    cluster.certificateAuthority = fields.path("certificate-authority", base);
    cluster.certificateAuthorityData = fields.optionalString("certificate-authority-data");
    cluster.proxyUrl = fields.string("proxy-url");
    if (const auto* extensions = fields.list("extensions")) {
        for (std::size_t i = 0; i < extensions->size(); ++i) {
            Fields extension((*extensions)[i], indexed(fields.pathOf("extensions"), i));
            // Extensions with another name are skipped, so their content is never converted and
            // cannot cause an error. If several carry this name, the last one with a value wins.
            if (extension.string("name") != execExtensionName)
                continue;
            if (const Node* value = extension.get("extension")) {
                // Conversion errors are rethrown as KubeConfigError, so that they name the field
                // like the other errors here.
                try {
                    cluster.execExtension = yaml::toJson(*value);
                } catch (const yaml::YamlError& error) {
                    invalid(extension.pathOf("extension"), *value, "cannot be read: " + error.description());
                }
            }
        }
    }
    return cluster;
}

// Collects every way to sign in that the entry gives, without choosing between them or refusing
// combinations.
UserRecord readUser(const Fields& fields, const std::filesystem::path& base)
{
    UserRecord user;
    user.clientCertificate = fields.path("client-certificate", base);
    user.clientCertificateData = fields.optionalString("client-certificate-data");
    user.clientKey = fields.path("client-key", base);
    user.clientKeyData = fields.optionalString("client-key-data");
    user.token = fields.string("token");
    user.tokenFile = fields.path("tokenFile", base);
    user.impersonate = fields.string("as");
    user.impersonateGroups = fields.strings("as-groups");
    if (const Node* extra = fields.get("as-user-extra")) {
        // Constructing Fields also proves that the node is a mapping before its entries are
        // walked.
        Fields extras(*extra, fields.pathOf("as-user-extra"));
        for (const auto& entry : extra->entries()) {
            if (!entry.key.isScalar())
                invalid(extras.path(), entry.key, "must have text keys");
            // The value comes from the entry at hand, not from a second lookup. A null value keeps
            // its key with an empty list.
            user.impersonateUserExtra[entry.key.text()] = extras.stringsOf(entry.key.text(), &entry.value);
        }
    }
    user.username = fields.string("username");
    user.password = fields.string("password");
    if (const Node* provider = fields.get("auth-provider")) {
        Fields providerFields(*provider, fields.pathOf("auth-provider"));
        AuthProviderConfig config;
        config.name = providerFields.string("name");
        if (const Node* settings = providerFields.get("config")) {
            Fields settingFields(*settings, providerFields.pathOf("config"));
            for (const auto& entry : settings->entries()) {
                if (!entry.key.isScalar())
                    invalid(settingFields.path(), entry.key, "must have text keys");
                config.config[entry.key.text()] = settingFields.stringOf(entry.key.text(), &entry.value);
            }
        }
        // Set even when the mapping is empty, so a non-null auth-provider is never lost silently.
        user.authProvider = std::move(config);
    }
    if (const Node* exec = fields.get("exec"))
        user.exec = readExec(Fields(*exec, fields.pathOf("exec")));
    return user;
}

// Reads a list of named entries ("clusters", "users", "contexts"), each {name, <recordKey>}.
template <typename Entry, typename ReadRecord>
std::vector<Entry> readNamed(const Fields& root, std::string_view listKey, std::string_view recordKey,
                             ReadRecord readRecord)
{
    // Entries keep file order and repeated names are not merged; the find methods rely on this to
    // return the first one.
    std::vector<Entry> entries;
    const auto* list = root.list(listKey);
    if (!list)
        return entries;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Node& node = (*list)[i];
        Fields entry(node, indexed(listKey, i));
        Entry named;
        named.name = entry.string("name");
        // The name is the only part that must be present. The error points at the entry because
        // the name itself may be missing.
        if (named.name.empty())
            invalid(entry.pathOf("name"), node, "must be given");
        named.mark = node.mark();
        // An entry without its record is accepted and keeps a default one: a user with only a name
        // has no credentials.
        if (const Node* record = entry.get(recordKey))
            named.*(readRecord.member) = readRecord.read(Fields(*record, entry.pathOf(recordKey)));
        entries.push_back(std::move(named));
    }
    return entries;
}

// Pairs a record's reader with the member that receives the result, so readNamed can fill three
// entry types whose record members have different names.
template <typename Entry, typename Record, typename Read>
struct RecordReader {
    Record Entry::*member;
    Read read;
};
// Deduces the template arguments, among them the type of the lambda, which has no name to write.
template <typename Entry, typename Record, typename Read>
RecordReader<Entry, Record, Read> recordReader(Record Entry::*member, Read read)
{
    return {member, read};
}

} // namespace

// A linear search in file order, so the first of several equal names wins. The pointer refers into
// the vector and is valid only until that changes or the KubeConfig is destroyed.
const NamedCluster* KubeConfig::findCluster(std::string_view name) const
{
    for (const auto& entry : clusters)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const NamedUser* KubeConfig::findUser(std::string_view name) const
{
    for (const auto& entry : users)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const NamedContext* KubeConfig::findContext(std::string_view name) const
{
    for (const auto& entry : contexts)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

KubeConfig parseKubeConfig(std::string_view text, const std::filesystem::path& location)
{
    // Declared outside the try block because Fields refers to its nodes; it must live until all
    // records have been read.
    std::optional<Node> document;
    try {
        document = yaml::readDocument(text);
    } catch (const yaml::YamlError& error) {
        throw KubeConfigError(KubeConfigError::Kind::invalidYaml, {}, error.description(), error.mark());
    }
    KubeConfig config;
    config.location = location;
    // An empty or null document is not an error: it gives a KubeConfig with only its location set.
    if (!document || (document->isScalar() && document->isNull()))
        return config;
    // Checked here although Fields would refuse it too, since the root has no path to name in a
    // field error.
    if (!document->isMapping())
        throw KubeConfigError(KubeConfigError::Kind::invalidYaml, {}, "its top level is not a mapping",
                              document->mark());
    // "/etc/kube/config" gives "/etc/kube". A text read in memory has no folder, so its relative
    // paths stay relative.
    const auto base = location.empty() ? std::filesystem::path() : location.parent_path();
    const Fields root(*document, {});
    config.currentContext = root.optionalString("current-context");
    // An empty current-context means the same as none, so users of the field need to test only one
    // case.
    if (config.currentContext && config.currentContext->empty())
        config.currentContext.reset();
    config.clusters = readNamed<NamedCluster>(
        root, "clusters", "cluster",
        recordReader(&NamedCluster::cluster, [&](const Fields& f) { return readCluster(f, base); }));
    config.users = readNamed<NamedUser>(root, "users", "user",
                                        recordReader(&NamedUser::user, [&](const Fields& f) { return readUser(f, base); }));
    config.contexts = readNamed<NamedContext>(root, "contexts", "context",
                                              recordReader(&NamedContext::context, [](const Fields& f) {
                                                  // The namespace stays optional, so that a context
                                                  // without one can be told from one that sets it to
                                                  // an empty text.
                                                  return ContextRecord{f.string("cluster"), f.string("user"),
                                                                       f.optionalString("namespace")};
                                              }));
    return config;
}

KubeConfig loadKubeConfig(const std::filesystem::path& file)
{
    // With an error code the directory test does not throw; for a missing file it is false, and
    // the failed open below reports the reason.
    std::error_code ignored;
    // Opening a directory for reading can succeed on some systems and fail only at the first read,
    // so it is refused first with a clear reason.
    if (std::filesystem::is_directory(file, ignored))
        throw KubeConfigError(KubeConfigError::Kind::unreadable, file.string(), std::strerror(EISDIR));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw KubeConfigError(KubeConfigError::Kind::unreadable, file.string(), std::strerror(errno));
    std::string text;
    char buffer[65536];
    // The last, shorter block makes read() fail but still has bytes, hence the test of gcount(). A
    // file of 70000 bytes arrives as 65536, then 4464, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Testing after each block bounds the memory used to the limit plus one block, without
        // asking for the file's size. Exactly 16 MiB is still accepted.
        if (text.size() > maxKubeConfigBytes)
            throw KubeConfigError(KubeConfigError::Kind::unreadable, file.string(), "it is larger than 16 MiB");
    }
    // The loop ends alike at the end of the file and on a read error; without this test a partly
    // read file would be parsed as if complete.
    if (in.bad())
        throw KubeConfigError(KubeConfigError::Kind::unreadable, file.string(), "a read failed");
    return parseKubeConfig(text, file);
}

} // namespace dorvane::kube
