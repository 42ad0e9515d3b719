// What unwrapping a release Secret fails with before its gzip and JSON layers are reached.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::helm {

class HelmDecodeError : public std::runtime_error {
public:
    enum class Kind {
        missingPayload, // no data, or no "release" key in it
        badEncoding,    // the "release" bytes are not strict base64 text
    };
    explicit HelmDecodeError(Kind kind);

    Kind kind() const { return kind_; }
    /// The case name ("missingPayload", "badEncoding"), as the views show it.
    std::string description() const { return what(); }

private:
    Kind kind_;
};

} // namespace dorvane::helm
