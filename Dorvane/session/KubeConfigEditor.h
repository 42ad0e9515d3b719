// Removes one context from the kubeconfig file, with a time-stamped backup and an atomic swap.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// Works on the YAML node tree, so everything it does not edit (other entries, key order, quoting)
/// is written back as read; comments are not kept. Stateless; runs on the calling thread.
class KubeConfigEditor {
public:
    struct RemovalPlan {
        std::string context;
        std::optional<std::string> clusterName; // the removed context's cluster, when a scalar
        std::optional<std::string> userName;    // the removed context's user, when a scalar
        bool removesCluster = false;            // no remaining context refers to the cluster
        bool removesUser = false;               // no remaining context refers to the user
        bool clearsCurrentContext = false;
        friend bool operator==(const RemovalPlan&, const RemovalPlan&) = default;
    };

    struct Edit {
        RemovalPlan plan;
        std::string editedText;
    };

    struct RemovalResult {
        RemovalPlan plan;
        std::filesystem::path backupURL;
        friend bool operator==(const RemovalResult&, const RemovalResult&) = default;
    };

    class EditorError : public std::exception {
    public:
        enum class Kind {
            contextNotFound, // payload: the context name
            emptyDocument,
            notAMapping,
            noContexts,
            fileChanged, // the file changed since it was read or since the removal was reviewed
        };
        explicit EditorError(Kind kind, std::string contextName = {});
        Kind kind() const { return kind_; }
        const std::string& contextName() const { return contextName_; }
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }
        friend bool operator==(const EditorError& a, const EditorError& b)
        {
            return a.kind_ == b.kind_ && a.contextName_ == b.contextName_;
        }

    private:
        Kind kind_;
        std::string contextName_;
        std::string description_;
    };

    /// A step on the file system that failed; the kubeconfig itself is unchanged.
    class FileError : public std::exception {
    public:
        enum class Kind { read, backup, write, replace };
        FileError(Kind kind, std::filesystem::path path, std::string reason);
        Kind kind() const { return kind_; }
        const std::filesystem::path& path() const { return path_; }
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        Kind kind_;
        std::filesystem::path path_;
        std::string description_;
    };

    /// The removal of `contextName` from `text`: what it removes and the new text. Throws
    /// EditorError, or yaml::YamlError for text that is not one YAML document.
    static Edit plan(std::string_view text, std::string_view contextName);

    /// Removes the context from the file at `url`, planning again on what the file holds now.
    /// A symlinked file has its target replaced; the link stays. The backup
    /// "<file>.dorvane-backup-<yyyyMMdd-HHmmss>" (local time of `now`) and the temporary file
    /// ".<file>.dorvane-tmp-<stamp>" are created beside the target with mode 0600 (the backup
    /// keeps a stricter original mode). With `shownPlan`, a plan that differs from it fails with
    /// fileChanged before anything is written; a file that changes before the swap fails the
    /// same way and leaves nothing behind. Throws the errors of `plan`, EditorError and FileError.
    /// `beforeSwap` runs once the temporary file is written (a seam for tests).
    static RemovalResult removeContext(std::string_view contextName, const std::filesystem::path& url,
                                       const std::optional<RemovalPlan>& shownPlan = std::nullopt,
                                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                                       const std::function<void()>& beforeSwap = {});
};

} // namespace dorvane
