/*
 * Decides which kubeconfig file applies, loads it, and derives from the decoded document a sorted
 * context list, a snapshot of what one context depends on, and the context and namespace to start
 * with. No state is kept between calls: a path from defaultURL can be given to load, and the
 * config it returns to entries and signature. The selection helpers work on plain names and don't
 * touch the file. Where cluster names repeat, the first entry wins, so the listed server and the
 * signature describe the same cluster.
 */
#include "Dorvane/session/KubeConfigStore.h"

#include "Platform/kube/KubeConfigError.h"
#include "Platform/kube/KubeConfigLoader.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

#include <pwd.h>

namespace fs = std::filesystem;

namespace dorvane {
namespace {

// "~" and "~/..." name the user's home, "~name/..." that user's; an unknown user is left as written.
std::string expandTilde(const std::string& item, const EnvironmentVariables& environment)
{
    if (item.empty() || item.front() != '~')
        return item;
    // For "~ann/kube/c" the slash is at 4, so the user is "ann" and the rest "/kube/c". A bare "~"
    // has no slash and gives an empty user and an empty rest.
    const auto slash = item.find('/');
    const std::string user = item.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? std::string() : item.substr(slash);
    if (user.empty())
        return environment.homeDirectory().value_or("/").string() + rest;
    // The entry sits in storage that a later lookup may overwrite, so its directory is copied into
    // the result at once.
    if (const passwd* entry = ::getpwnam(user.c_str()); entry && entry->pw_dir)
        return std::string(entry->pw_dir) + rest;
    return item;
}

bool existsAt(const fs::path& path)
{
    // With the error code overload a failed check, such as a parent directory that can't be
    // searched, returns false instead of throwing, so the path counts as absent.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// The file-browser order: case ignored, digit runs compared by value, in the user's locale.
class NameOrder {
public:
    NameOrder()
    {
        // The C/POSIX locale's collation is code point order; a desktop without a locale set
        // still gets the neutral order there.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX" || std::string_view(locale.getLanguage()).empty())
            locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(locale, status));
        // Without a collator, before() falls back to comparing bytes, so listing contexts still
        // works.
        if (U_FAILURE(status) || !collator_) {
            collator_.reset();
            return;
        }
        // Secondary strength ignores case but still tells accents apart: "Prod" equals "prod",
        // while "e" and "é" differ. The numeric attribute puts "node-2" before "node-10".
        collator_->setStrength(icu::Collator::SECONDARY);
        collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }

    bool before(const std::string& a, const std::string& b) const
    {
        if (!collator_)
            return a < b;
        UErrorCode status = U_ZERO_ERROR;
        return collator_->compareUTF8(a, b, status) == UCOL_LESS;
    }

private:
    std::unique_ptr<icu::Collator> collator_;
};

std::string loadErrorDescription(KubeConfigStore::LoadError::Kind kind, const fs::path& path,
                                 const std::string& loaderDescription)
{
    if (kind == KubeConfigStore::LoadError::Kind::noFile)
        return "No kubeconfig found at " + path.string();
    return "Could not load kubeconfig: " + loaderDescription;
}

} // namespace

// The description is built from the members kind_ and path_, because the path parameter has been
// moved from by then. This relies on both being declared before description_.
KubeConfigStore::LoadError::LoadError(Kind kind, fs::path path, std::string loaderDescription)
    : kind_(kind), path_(std::move(path)), description_(loadErrorDescription(kind_, path_, loaderDescription))
{
}

kube::KubeConfig KubeConfigStore::load(const fs::path& path)
{
    if (!existsAt(path))
        throw LoadError(LoadError::Kind::noFile, path);
    try {
        return kube::loadKubeConfig(path);
    } catch (const kube::KubeConfigError& error) {
        // Only the loader's own error type is translated; any other exception reaches the caller
        // unchanged.
        throw LoadError(LoadError::Kind::unreadable, path, error.description());
    }
}

std::string KubeConfigStore::noContextsMessage(const fs::path& path) { return "No contexts found in " + path.string(); }

std::string KubeConfigStore::missingContextMessage(std::string_view contextName)
{
    return "Context " + std::string(contextName) + " is missing from kubeconfig. Choose another context to rebind.";
}

fs::path KubeConfigStore::defaultURL(const EnvironmentVariables& environment)
{
    const auto list = environment.value("KUBECONFIG");
    if (!list || list->empty())
        return environment.homeDirectory().value_or("/") / ".kube" / "config";

    std::vector<fs::path> paths;
    // The bound is inclusive and a missing colon is clamped to the size. For "a:b" start goes 0,
    // 2, 4 and yields "a" and "b"; for "a:" the last pass has start and colon both at 2 and adds
    // nothing.
    for (std::size_t start = 0; start <= list->size();) {
        const auto colon = std::min(list->find(':', start), list->size());
        if (colon > start)
            paths.emplace_back(expandTilde(list->substr(start, colon - start), environment));
        start = colon + 1;
    }
    // A list of separators only, such as ":", ends here and does not fall back to the file under
    // the home directory.
    if (paths.empty())
        return "/dev/null";
    auto existing = std::find_if(paths.begin(), paths.end(), existsAt);
    // When no item exists the first is still returned, so load can name it in its noFile error.
    return existing != paths.end() ? *existing : paths.front();
}

std::vector<KubeContextEntry> KubeConfigStore::entries(const kube::KubeConfig& config)
{
    std::map<std::string, std::string, std::less<>> servers;
    // try_emplace leaves an existing key alone, which keeps the first of several clusters with the
    // same name.
    for (const auto& cluster : config.clusters)
        servers.try_emplace(cluster.name, cluster.cluster.server);

    std::vector<KubeContextEntry> list;
    for (const auto& context : config.contexts) {
        KubeContextEntry entry{context.name, context.context.cluster, context.context.user,
                               context.context.namespaceName, std::nullopt};
        // A context whose cluster has no entry stays in the list, without a server.
        if (auto found = servers.find(context.context.cluster); found != servers.end())
            entry.server = found->second;
        list.push_back(std::move(entry));
    }
    const NameOrder order;
    // Names that differ only in case compare equal both ways, so the stable sort leaves "Dev" and
    // "dev" in document order.
    std::stable_sort(list.begin(), list.end(), [&](const KubeContextEntry& a, const KubeContextEntry& b) {
        return order.before(a.name, b.name);
    });
    return list;
}

std::optional<KubeConfigStore::ContextSignature> KubeConfigStore::signature(const kube::KubeConfig& config,
                                                                            std::string_view contextName)
{
    const kube::NamedContext* context = config.findContext(contextName);
    if (!context)
        return std::nullopt;
    ContextSignature signature{context->context.cluster, context->context.user, context->context.namespaceName,
                               std::nullopt, std::nullopt};
    // A name that matches no entry leaves the record empty, so adding the missing cluster or user
    // later changes the signature even though the context itself is the same.
    if (const kube::NamedCluster* cluster = config.findCluster(context->context.cluster))
        signature.cluster = cluster->cluster;
    if (const kube::NamedUser* user = config.findUser(context->context.user))
        signature.user = user->user;
    return signature;
}

std::optional<std::string> KubeConfigStore::preferredContext(const std::optional<std::string>& requested,
                                                             const std::optional<std::string>& stored,
                                                             const std::optional<std::string>& current,
                                                             const std::vector<std::string>& listedNames)
{
    auto listed = [&](const std::string& name) {
        return std::find(listedNames.begin(), listedNames.end(), name) != listedNames.end();
    };
    // Falling through here would bind a context other than the one asked for.
    if (requested)
        return listed(*requested) ? requested : std::nullopt;
    // The order of the array is the priority: with stored "old" no longer listed and current "dev"
    // listed, the result is "dev".
    for (const auto* candidate : {&stored, &current}) {
        if (*candidate && listed(**candidate))
            return *candidate;
    }
    if (listedNames.empty())
        return std::nullopt;
    return listedNames.front();
}

std::string KubeConfigStore::preferredNamespace(const std::optional<std::string>& first,
                                                const std::optional<std::string>& second)
{
    for (const auto* candidate : {&first, &second}) {
        // "*" is skipped like an empty value, so "*" followed by "" gives "default".
        if (*candidate && !(*candidate)->empty() && **candidate != "*")
            return **candidate;
    }
    return "default";
}

std::optional<std::string> KubeConfigStore::firstNonEmpty(const std::optional<std::string>& first,
                                                          const std::optional<std::string>& second)
{
    // Unlike preferredNamespace, this lets "*" through and has no default.
    if (first && !first->empty())
        return first;
    if (second && !second->empty())
        return second;
    return std::nullopt;
}

} // namespace dorvane
