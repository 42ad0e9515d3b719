#include "Dorvane/helm/ReleaseRecordReader.h"

#include "Dorvane/client/DecodingError.h"
#include "Dorvane/helm/HelmDecodeError.h"
#include "Platform/json/JsonParseOptions.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

#include <optional>
#include <string>

namespace dorvane::helm {

namespace {

// Builds the record's tree as Boost.JSON's own parser does, except for the top-level "manifest"
// string, which goes to `manifest` and leaves an empty string in the tree (so that its type is
// still checked where the record is decoded).
class RecordHandler {
public:
    using string_view = boost::json::string_view;
    using error_code = boost::system::error_code;
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    RecordHandler(std::size_t manifestRoom, unsigned char* scratch, std::size_t scratchSize)
        : stack(boost::json::storage_ptr(), scratch, scratchSize), manifestRoom_(manifestRoom)
    {
        stack.reset();
    }

    boost::json::value_stack stack;
    std::optional<std::string> manifest;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) { return enter(); }
    bool on_object_end(std::size_t n, error_code&)
    {
        stack.push_object(n);
        return leave();
    }
    bool on_array_begin(error_code&) { return enter(); }
    bool on_array_end(std::size_t n, error_code&)
    {
        stack.push_array(n);
        return leave();
    }
    bool on_key_part(string_view s, std::size_t, error_code&)
    {
        stack.push_chars(s);
        if (depth_ == 1)
            key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code&)
    {
        stack.push_key(s);
        if (depth_ == 1) {
            key_.append(s.data(), s.size());
            inManifest_ = key_ == "manifest";
            key_.clear();
        }
        return true;
    }
    bool on_string_part(string_view s, std::size_t, error_code&)
    {
        if (!takesManifest())
            stack.push_chars(s);
        else
            manifestPart(s);
        return true;
    }
    bool on_string(string_view s, std::size_t, error_code&)
    {
        if (!takesManifest()) {
            stack.push_string(s);
            return true;
        }
        manifestPart(s);
        manifestStarted_ = false;
        stack.push_string({});
        return true;
    }
    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(std::int64_t i, string_view, error_code&)
    {
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, string_view, error_code&)
    {
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, string_view, error_code&)
    {
        stack.push_double(d);
        return true;
    }
    bool on_bool(bool b, error_code&)
    {
        stack.push_bool(b);
        return true;
    }
    bool on_null(error_code&)
    {
        stack.push_null();
        return true;
    }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

private:
    bool enter()
    {
        ++depth_;
        return true;
    }
    bool leave()
    {
        --depth_;
        return true;
    }
    bool takesManifest() const { return depth_ == 1 && inManifest_; }
    void manifestPart(string_view s)
    {
        if (!manifestStarted_) {
            // A later "manifest" member replaces an earlier one, as it does in the tree.
            manifest.emplace();
            manifest->reserve(manifestRoom_); // address space only: pages are touched as the text comes
            manifestStarted_ = true;
        }
        manifest->append(s.data(), s.size());
    }

    std::size_t manifestRoom_;
    int depth_ = 0;
    std::string key_;
    bool inManifest_ = false;
    bool manifestStarted_ = false;
};

} // namespace

struct ReleaseRecordReader::Parser {
    explicit Parser(std::size_t manifestRoom) : json(jsonParseOptions(), manifestRoom, scratch, sizeof scratch) {}
    unsigned char scratch[4096];
    boost::json::basic_parser<RecordHandler> json;
    bool failed = false;
};

ReleaseRecordReader::ReleaseRecordReader(std::size_t manifestRoom) : parser_(std::make_unique<Parser>(manifestRoom)) {}

ReleaseRecordReader::~ReleaseRecordReader() = default;

void ReleaseRecordReader::write(std::string_view part)
{
    if (parser_->failed)
        return;
    boost::system::error_code error;
    const std::size_t read = parser_->json.write_some(true, part.data(), part.size(), error);
    parser_->failed = error || read < part.size();
}

HelmReleasePayload ReleaseRecordReader::finish()
{
    if (!parser_->failed) {
        boost::system::error_code error;
        parser_->json.write_some(false, nullptr, 0, error);
        parser_->failed = bool(error);
    }
    if (parser_->failed)
        throw HelmDecodeError(HelmDecodeError::Kind::badRecord);
    auto& handler = parser_->json.handler();
    try {
        auto payload = HelmReleasePayload::fromJSON(handler.stack.release());
        if (payload.manifest)
            payload.manifest = std::move(handler.manifest);
        return payload;
    } catch (const client::DecodingError& failure) {
        throw HelmDecodeError(HelmDecodeError::Kind::badRecord, failure.path());
    }
}

} // namespace dorvane::helm
