// Re-apply of a YAML draft that met a write conflict: the draft with its metadata.resourceVersion set
// to the live object's, and nothing else changed in its document tree.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::editing {

class YAMLReapply {
public:
    // The drafts whose one replacement would not be well defined.
    class InvalidDraft : public std::runtime_error {
    public:
        enum class Kind { emptyVersion, documentCount, metadata, ambiguousMapping };

        explicit InvalidDraft(Kind kind);
        Kind kind() const { return kind_; }
        std::string description() const { return what(); }

        static std::string descriptionOf(Kind kind);

    private:
        Kind kind_;
    };

    // The new draft text, written anew (comments and formatting may change). Throws InvalidDraft, or
    // the YAML layer's yaml::YamlError when the draft does not read or the tree does not write.
    static std::string apply(const std::string& draft, const std::string& liveResourceVersion);
};

} // namespace dorvane::editing
