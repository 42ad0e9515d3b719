// Reads a decompressed release record's JSON into its payload, part by part as it inflates. The
// record is mostly one string of megabytes, the rendered manifest: it is gathered straight into the
// payload's own text, where a document tree would gather it in a growing buffer, copy it into the
// tree and then out again.
#pragma once

#include "Dorvane/helm/HelmReleasePayload.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace dorvane::helm {

class ReleaseRecordReader {
public:
    /// `manifestRoom`: what the manifest's text reserves at once (address space; it grows past it).
    explicit ReleaseRecordReader(std::size_t manifestRoom);
    ~ReleaseRecordReader();
    ReleaseRecordReader(const ReleaseRecordReader&) = delete;
    ReleaseRecordReader& operator=(const ReleaseRecordReader&) = delete;

    /// The next part of the JSON text. After text that is not JSON the rest is ignored, so that
    /// the layer below can still tell its own failure first.
    void write(std::string_view part);
    /// The record; throws HelmDecodeError (badRecord) for text that is not JSON of a release
    /// record's shape.
    HelmReleasePayload finish();

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace dorvane::helm
