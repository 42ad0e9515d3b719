// Where a value sits in its JSON document ("items[3].metadata.name"), built on the stack and turned
// into text only when decoding fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane::kube::json {

class CodingPath {
public:
    // The document's root.
    CodingPath() = default;
    // A root that already sits somewhere, such as a model decoded from a member of a larger document;
    // `text` must outlive the path.
    explicit CodingPath(std::string_view text) : key_(text) {}
    CodingPath(const CodingPath& parent, std::string_view key) : parent_(&parent), key_(key) {}
    CodingPath(const CodingPath& parent, std::size_t index) : parent_(&parent), index_(index), isIndex_(true) {}

    std::string text() const;

private:
    const CodingPath* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    bool isIndex_ = false;
};

} // namespace dorvane::kube::json
