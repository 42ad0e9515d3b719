// A JSON document that does not have the shape a typed model expects.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::kube {

class DecodingError : public std::runtime_error {
public:
    enum class Kind { dataCorrupted, keyNotFound, typeMismatch, valueNotFound };

    // `path` is the coding path of the offending value ("items[3].metadata.name"; empty for the root).
    DecodingError(Kind kind, std::string path, std::string debugDescription);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& debugDescription() const { return debugDescription_; }
    // The debug description and, when known, where it happened.
    std::string description() const { return what(); }

private:
    Kind kind_;
    std::string path_;
    std::string debugDescription_;
};

} // namespace dorvane::kube
