/*
 * Removes one context from a kubeconfig, together with its cluster and user when no remaining
 * context refers to them. The planning step works on text alone and returns both a summary and the
 * edited document, so a caller can show the summary before anything is written. The removal step
 * reads the file, plans again on the fresh bytes and refuses if the result differs from the
 * summary shown. It then writes a backup and a temporary file, checks that the original is still
 * the same and renames the temporary file over it. Document problems and file problems are thrown
 * as separate error types.
 */
#include "Dorvane/session/KubeConfigEditor.h"

#include "Platform/defaults/FileDescriptor.h"
#include "Platform/yaml/Node.h"
#include "Platform/yaml/Reader.h"
#include "Platform/yaml/Writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dorvane {
namespace {

using Error = KubeConfigEditor::EditorError;
using FileError = KubeConfigEditor::FileError;

// Only the message for a missing context uses the name; for the other kinds it may be empty.
std::string editorDescription(Error::Kind kind, const std::string& name)
{
    switch (kind) {
    case Error::Kind::contextNotFound:
        return "No context named \u201c" + name + "\u201d in the kubeconfig.";
    case Error::Kind::emptyDocument:
        return "The kubeconfig file is empty.";
    case Error::Kind::notAMapping:
        return "The kubeconfig is not a YAML mapping at its top level.";
    case Error::Kind::noContexts:
        return "The kubeconfig has no contexts list.";
    case Error::Kind::fileChanged:
        return "The kubeconfig changed since it was read. Nothing was changed; review the removal and try again.";
    }
    return {};
}

// Joins step, path and reason into one sentence and adds the full stop, so reasons are passed
// without one: "Could not read the kubeconfig /tmp/config: it is not a regular file."
std::string fileDescription(FileError::Kind kind, const fs::path& path, const std::string& reason)
{
    const char* step = "";
    switch (kind) {
    case FileError::Kind::read:
        step = "Could not read the kubeconfig ";
        break;
    case FileError::Kind::backup:
        step = "Could not write the kubeconfig backup ";
        break;
    case FileError::Kind::write:
        step = "Could not write the new kubeconfig ";
        break;
    case FileError::Kind::replace:
        step = "Could not replace the kubeconfig ";
        break;
    }
    return step + path.string() + ": " + reason + ".";
}

// The text of a scalar node; a missing node or a collection names nothing.
const std::string* scalarAt(const yaml::Node* node) { return node ? node->scalarText() : nullptr; }

// Null for an item whose name is missing or is not a scalar; isNamed then matches it with nothing,
// not even an empty name.
const std::string* nameOf(const yaml::Node& item) { return scalarAt(item.find("name")); }

bool isNamed(const yaml::Node& item, std::string_view name)
{
    const std::string* text = nameOf(item);
    return text && *text == name;
}

// "cluster" or "user" of an item's "context" map.
const std::string* contextReference(const yaml::Node& item, std::string_view field)
{
    const yaml::Node* context = item.find("context");
    return context ? scalarAt(context->find(field)) : nullptr;
}

// Removes every item of that name from a top-level list, duplicates included. A list that is
// missing or is not a sequence is left as it is.
void removeNamed(yaml::Node& root, std::string_view listKey, std::string_view name)
{
    yaml::Node* list = root.find(listKey);
    if (!list || !list->isSequence())
        return;
    std::erase_if(list->items(), [&](const yaml::Node& item) { return isNamed(item, name); });
}

// Local time as eight digits, a hyphen and six digits, so names with this stamp sort by time. The
// 15 characters and the terminator fit the buffer.
std::string stampOf(std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

// Strict check: refuses stray or missing continuation bytes, overlong forms, surrogates and values
// above U+10FFFF. Empty text passes.
bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the sequence length. Zero marks a byte that
        // cannot start a character, such as a lone continuation byte.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the payload bits of the first byte. For E2 80 9C the length is 3 and the
        // mask 0x0F, leaving 2; the next two bytes add six bits each, giving 0x80 and then 0x201C.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0 in
        // two bytes, which is below 0x80, so it is refused as overlong.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Must be called before anything else can change errno, so cleanup code saves the text first.
std::string errnoText() { return std::strerror(errno); }

// The bytes of a file with the metadata of the same open file, so removeContext can compare both
// content and identity later.
struct FileContents {
    std::string bytes;
    struct stat info {};
};

FileContents readFile(const fs::path& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw FileError(FileError::Kind::read, path, errnoText());
    FileContents contents;
    // Asking the descriptor, not the path, ties the metadata to the file being read even if the
    // path is replaced meanwhile.
    if (::fstat(file.get(), &contents.info) != 0)
        throw FileError(FileError::Kind::read, path, errnoText());
    if (!S_ISREG(contents.info.st_mode))
        throw FileError(FileError::Kind::read, path, "it is not a regular file");
    char buffer[65536];
    for (;;) {
        // A read may return less than the buffer holds, so the loop goes on until a read returns
        // 0, the end of the file. A read interrupted by a signal is simply repeated.
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError(FileError::Kind::read, path, errnoText());
        if (got == 0)
            break;
        contents.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

// One write may take only part of the bytes, so the written part is cut off the front and the rest
// is tried again. A result of 0 counts as failure, since retrying it could loop for ever.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Creates `path` (never an existing file or link) with exactly `mode`, whatever the umask, and
// writes `bytes` to disk. A file it created but could not complete is removed again.
void createFile(const fs::path& path, std::string_view bytes, mode_t mode, FileError::Kind kind)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0)
        throw FileError(kind, path, errnoText());
    // The steps run in order and stop at the first failure. fchmod restores bits the umask took
    // from the open call, fsync puts the data on disk before any rename depends on it, and close
    // is checked because it too can report a write error.
    if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close()) {
        // Saved before unlink, which may set errno itself.
        const std::string reason = errnoText();
        ::unlink(path.c_str());
        throw FileError(kind, path, reason);
    }
}

// A rename is recorded in the directory, so the directory needs its own fsync for the new entry to
// survive a crash.
void syncDirectory(const fs::path& directory)
{
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get()); // best effort: the rename itself has happened either way
}

} // namespace

// The description is built from the members because the parameter has been moved from by then.
// Members are initialised in declaration order, so kind_ and contextName_ must be declared before
// description_.
KubeConfigEditor::EditorError::EditorError(Kind kind, std::string contextName)
    : kind_(kind), contextName_(std::move(contextName)), description_(editorDescription(kind_, contextName_))
{
}

KubeConfigEditor::FileError::FileError(Kind kind, fs::path path, std::string reason)
    : kind_(kind), path_(std::move(path)), description_(fileDescription(kind_, path_, reason))
{
}

// Works on text only and touches no file. It throws when the document is empty, is not a mapping,
// has no contexts list or does not contain the context.
KubeConfigEditor::Edit KubeConfigEditor::plan(std::string_view text, std::string_view contextName)
{
    std::optional<yaml::Node> document = yaml::readDocument(text);
    if (!document)
        throw EditorError(EditorError::Kind::emptyDocument);
    yaml::Node& root = *document;
    if (!root.isMapping())
        throw EditorError(EditorError::Kind::notAMapping);
    yaml::Node* contexts = root.find("contexts");
    if (!contexts || !contexts->isSequence())
        throw EditorError(EditorError::Kind::noContexts);

    auto& items = contexts->items();
    auto removed = std::find_if(items.begin(), items.end(), [&](const yaml::Node& i) { return isNamed(i, contextName); });
    if (removed == items.end())
        throw EditorError(EditorError::Kind::contextNotFound, std::string(contextName));

    RemovalPlan plan;
    plan.context = std::string(contextName);
    // The names are copied into the plan now, because the erase below destroys the item they are
    // read from.
    if (const std::string* cluster = contextReference(*removed, "cluster"))
        plan.clusterName = *cluster;
    if (const std::string* user = contextReference(*removed, "user"))
        plan.userName = *user;

    std::erase_if(items, [&](const yaml::Node& item) { return isNamed(item, contextName); });

    // Collected after the erase, so only the remaining contexts count as users of a cluster or
    // user entry.
    std::set<std::string, std::less<>> clustersInUse, usersInUse;
    for (const yaml::Node& item : items) {
        if (const std::string* cluster = contextReference(item, "cluster"))
            clustersInUse.insert(*cluster);
        if (const std::string* user = contextReference(item, "user"))
            usersInUse.insert(*user);
    }
    // If "dev" and "test" share a cluster but each has its own user, removing "dev" keeps the
    // cluster and removes only the user of "dev".
    if (plan.clusterName && !clustersInUse.contains(*plan.clusterName)) {
        plan.removesCluster = true;
        removeNamed(root, "clusters", *plan.clusterName);
    }
    if (plan.userName && !usersInUse.contains(*plan.userName)) {
        plan.removesUser = true;
        removeNamed(root, "users", *plan.userName);
    }

    const std::string* current = scalarAt(root.find("current-context"));
    if (current && *current == contextName) {
        // The key stays with an empty value, so the file does not go on naming a context that no
        // longer exists.
        root.set("current-context", yaml::Node::scalar("", yaml::ScalarStyle::doubleQuoted));
        plan.clearsCurrentContext = true;
    }

    yaml::WriteOptions options;
    options.indent = 2;
    options.width = -1;
    options.unicode = true;
    return {std::move(plan), yaml::writeDocument(root, options)};
}

// Replaces the file only if it still matches what was read at the start. The optional callback
// runs after both new files are written and just before that last check.
KubeConfigEditor::RemovalResult KubeConfigEditor::removeContext(std::string_view contextName, const fs::path& url,
                                                                const std::optional<RemovalPlan>& shownPlan,
                                                                std::chrono::system_clock::time_point now,
                                                                const std::function<void()>& beforeSwap)
{
    // A symlinked kubeconfig keeps its link: the file it points at is the one replaced, and the
    // backup and temporary file sit beside it, where the rename can be atomic.
    std::error_code resolveError;
    const fs::path target = fs::canonical(url, resolveError);
    if (resolveError)
        throw FileError(FileError::Kind::read, url, resolveError.message());

    const FileContents original = readFile(target);
    if (!isUtf8(original.bytes))
        throw FileError(FileError::Kind::read, target, "it is not UTF-8 text");
    Edit edit = plan(original.bytes, contextName);
    // The edit is planned afresh on the current bytes, and a difference from the plan shown stops
    // the removal before any file is created.
    if (shownPlan && *shownPlan != edit.plan)
        throw EditorError(EditorError::Kind::fileChanged);

    const std::string stamp = stampOf(now);
    const fs::path directory = target.parent_path();
    const std::string fileName = target.filename().string();
    const fs::path backup = directory / (fileName + ".dorvane-backup-" + stamp);
    const fs::path temporary = directory / ("." + fileName + ".dorvane-tmp-" + stamp);

    // The backup holds exactly the bytes the edit was planned on.
    const mode_t backupMode = original.info.st_mode & 0600;
    // Only the owner's read and write bits carry over: 0644 becomes 0600 and 0400 stays 0400. A
    // read-only mode does not hinder writing here, since it applies to later opens and not to the
    // descriptor that creates the file.
    createFile(backup, original.bytes, backupMode, FileError::Kind::backup);
    // The temporary file takes the place of the original, so the kubeconfig ends up with mode 0600
    // whatever it had before.
    createFile(temporary, edit.editedText, 0600, FileError::Kind::write);
    if (beforeSwap)
        beforeSwap();

    // Another program may have written the file since it was read; swapping now would lose that.
    bool unchanged = false;
    // A file that can no longer be read counts as changed: the error is swallowed and unchanged
    // stays false.
    try {
        const FileContents current = readFile(target);
        // Inode and device are compared as well, so a file replaced by another with the same bytes
        // also counts as changed.
        unchanged = current.bytes == original.bytes && current.info.st_ino == original.info.st_ino &&
                    current.info.st_dev == original.info.st_dev;
    } catch (const FileError&) {
    }
    if (!unchanged) {
        ::unlink(temporary.c_str());
        ::unlink(backup.c_str());
        throw EditorError(EditorError::Kind::fileChanged);
    }

    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // As in createFile, the reason is saved before unlink can alter errno.
        const std::string reason = errnoText();
        ::unlink(temporary.c_str());
        throw FileError(FileError::Kind::replace, target, reason);
    }
    syncDirectory(directory);
    // The backup path is returned so that the caller knows where the previous contents are kept.
    return {std::move(edit.plan), backup};
}

} // namespace dorvane
