// What unwrapping a release Secret fails with outside the request and the gzip layer: no record, a
// record that is not base64 text, or a decompressed record that is not a release's JSON; and the
// text a revision's failed payload shows for any layer of the record.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace dorvane::helm {

class HelmDecodeError : public std::runtime_error {
public:
    enum class Kind {
        missingPayload, // no data, or no "release" key in it
        badEncoding,    // the "release" bytes are not strict base64 text
        badRecord,      // the decompressed record is not JSON of a release's shape
    };
    /// `field`: for badRecord, where in the record the JSON went wrong ("" for the whole record).
    explicit HelmDecodeError(Kind kind, std::string field = {});

    Kind kind() const { return kind_; }
    const std::string& field() const { return field_; }
    /// A sentence for the user saying what is wrong with the release record.
    std::string description() const { return what(); }

private:
    Kind kind_;
    std::string field_;
};

/// For a failure of the Secret's body or of the record's base64, gzip or JSON layer, a sentence
/// saying what is wrong with the record, never an error case's name; none for any other failure
/// (the request's own), which keeps its own text.
std::optional<std::string> payloadFailureText(const std::exception_ptr& failure);

} // namespace dorvane::helm
