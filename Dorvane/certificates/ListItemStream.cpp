#include "Dorvane/certificates/ListItemStream.h"

#include "Platform/json/JsonParseOptions.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

namespace dorvane::certificates {
namespace {

using client::json::CodingPath;

// An empty value of `kind`, so that the tree decoder's own check words the message for a value of
// that kind that is not built.
boost::json::value emptyValueOf(boost::json::kind kind)
{
    switch (kind) {
    case boost::json::kind::object: return boost::json::object();
    case boost::json::kind::array: return boost::json::array();
    case boost::json::kind::string: return boost::json::string();
    case boost::json::kind::bool_: return false;
    case boost::json::kind::null: return nullptr;
    default: return 0;
    }
}

// What the tree decoder throws for a value of `kind` where it wants an object, or an array.
std::exception_ptr kindMismatch(boost::json::kind kind, bool wantsArray, const CodingPath& path)
{
    try {
        const auto value = emptyValueOf(kind);
        if (wantsArray)
            client::json::asArray(value, path);
        else
            client::json::asObject(value, path);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

bool isContainerKind(boost::json::kind kind) { return kind == boost::json::kind::object || kind == boost::json::kind::array; }

} // namespace

// The parser's handler: the root object and its "items" array are followed, not built; each element
// is built on a value stack, its unread members dropped, and handed over as it ends.
class ListItemStream::Handler {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    using error_code = boost::system::error_code;

    Handler(ItemFields fields, OnItem onItem, std::function<void()> onRestart)
        : fields_(fields), onItem_(std::move(onItem)), onRestart_(std::move(onRestart)), items_(root_, "items")
    {
    }

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) { return starts(boost::json::kind::object), true; }
    bool on_object_end(std::size_t, error_code&) { return ends(), true; }
    bool on_array_begin(error_code&) { return starts(boost::json::kind::array), true; }
    bool on_array_end(std::size_t, error_code&) { return ends(), true; }

    bool on_key_part(boost::json::string_view s, std::size_t, error_code&)
    {
        if (!skip_)
            key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, error_code&)
    {
        if (!skip_) {
            key_.append(s.data(), s.size());
            key(key_);
        }
        key_.clear();
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, error_code&)
    {
        if (!inString_) {
            inString_ = true;
            keepString_ = starts(boost::json::kind::string);
        }
        if (keepString_)
            stack_.push_chars(s);
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, error_code&)
    {
        if (!std::exchange(inString_, false))
            keepString_ = starts(boost::json::kind::string);
        if (keepString_) {
            stack_.push_string(s);
            scalarEnded();
        }
        return true;
    }
    bool on_number_part(boost::json::string_view, error_code&) { return true; }
    bool on_int64(std::int64_t value, boost::json::string_view, error_code&)
    {
        if (starts(boost::json::kind::int64)) {
            stack_.push_int64(value);
            scalarEnded();
        }
        return true;
    }
    bool on_uint64(std::uint64_t value, boost::json::string_view, error_code&)
    {
        if (starts(boost::json::kind::uint64)) {
            stack_.push_uint64(value);
            scalarEnded();
        }
        return true;
    }
    bool on_double(double value, boost::json::string_view, error_code&)
    {
        if (starts(boost::json::kind::double_)) {
            stack_.push_double(value);
            scalarEnded();
        }
        return true;
    }
    bool on_bool(bool value, error_code&)
    {
        if (starts(boost::json::kind::bool_)) {
            stack_.push_bool(value);
            scalarEnded();
        }
        return true;
    }
    bool on_null(error_code&)
    {
        if (starts(boost::json::kind::null)) {
            stack_.push_null();
            scalarEnded();
        }
        return true;
    }
    bool on_comment_part(boost::json::string_view, error_code&) { return true; }
    bool on_comment(boost::json::string_view, error_code&) { return true; }

    // The decoding failure of the document, bad JSON aside.
    std::exception_ptr failure() const { return rootFailure_ ? rootFailure_ : itemsFailure_ ? itemsFailure_ : itemFailure_; }

private:
    // Where the parse is, outside the element being built.
    enum class Place : std::uint8_t { document, list, items, after };

    // A container of the element being built: the members read in its objects, how many it holds.
    struct Frame {
        ItemFields fields; // empty: every member
        std::size_t size = 0;
        bool object = false;
    };

    // A value of `kind` starts: true when it is built into the element (a container then has its
    // frame); else it is followed (the root, "items") or dropped.
    bool starts(boost::json::kind kind)
    {
        if (skip_) {
            skip_ += isContainerKind(kind);
            return false;
        }
        if (std::exchange(dropNext_, false))
            return drop(kind);
        if (!building_.empty()) {
            Frame& top = building_.back();
            ItemFields fields = top.fields;
            if (top.object)
                fields = nextFields_;
            else
                ++top.size;
            if (isContainerKind(kind))
                building_.push_back({fields, 0, kind == boost::json::kind::object});
            return true;
        }
        switch (place_) {
        case Place::document:
            if (kind == boost::json::kind::object) {
                place_ = Place::list;
                return false;
            }
            rootFailure_ = kindMismatch(kind, false, root_);
            place_ = Place::after;
            return drop(kind);
        case Place::list:
            // The value of "items" (any other key's value is dropped): a later one replaces this one.
            onRestart_();
            itemsFailure_ = itemFailure_ = nullptr;
            index_ = 0;
            if (kind == boost::json::kind::array) {
                place_ = Place::items;
                return false;
            }
            if (kind != boost::json::kind::null)
                itemsFailure_ = kindMismatch(kind, true, items_);
            return drop(kind);
        case Place::items:
            // The tree decoder stops at the first element that fails.
            if (itemFailure_)
                return drop(kind);
            // A resource made afresh for each element: one released and reused grows its next block each time.
            memory_.emplace(firstBlock_, sizeof firstBlock_);
            stack_.reset(boost::json::storage_ptr(&*memory_));
            if (isContainerKind(kind))
                building_.push_back({fields_, 0, kind == boost::json::kind::object});
            return true;
        case Place::after: break;
        }
        return drop(kind);
    }

    bool drop(boost::json::kind kind)
    {
        skip_ = isContainerKind(kind);
        return false;
    }

    void ends()
    {
        if (skip_) {
            --skip_;
            return;
        }
        if (!building_.empty()) {
            const Frame frame = building_.back();
            building_.pop_back();
            if (frame.object)
                stack_.push_object(frame.size);
            else
                stack_.push_array(frame.size);
            if (building_.empty())
                deliver();
            return;
        }
        place_ = place_ == Place::items ? Place::list : Place::after;
    }

    void scalarEnded()
    {
        if (building_.empty())
            deliver();
    }

    void key(std::string_view name)
    {
        if (!building_.empty()) {
            Frame& top = building_.back();
            nextFields_ = {};
            if (!top.fields.empty()) {
                const auto found = std::find_if(top.fields.begin(), top.fields.end(),
                                                [&](const ItemField& field) { return field.key == name; });
                if (found == top.fields.end()) {
                    dropNext_ = true;
                    return;
                }
                nextFields_ = found->below();
            }
            stack_.push_key(name);
            ++top.size;
            return;
        }
        if (place_ == Place::list && name != "items")
            dropNext_ = true;
    }

    void deliver()
    {
        {
            const boost::json::value item = stack_.release();
            try {
                onItem_(item, CodingPath(items_, index_));
            } catch (...) {
                itemFailure_ = std::current_exception();
            }
        }
        ++index_;
        memory_.reset();
    }

    const ItemFields fields_;
    const OnItem onItem_;
    const std::function<void()> onRestart_;
    const CodingPath root_;
    const CodingPath items_;

    Place place_ = Place::document;
    std::size_t skip_ = 0;  // the depth inside a dropped container
    bool dropNext_ = false; // the value after a member that is not read
    std::vector<Frame> building_;
    ItemFields nextFields_; // the members read in the value after the last key
    std::string key_;       // the parts of a key split by the parser
    bool inString_ = false;
    bool keepString_ = false;
    std::size_t index_ = 0; // of the next element of "items"

    // The element being built, freed when it is read.
    alignas(std::max_align_t) unsigned char firstBlock_[16 * 1024];
    std::optional<boost::json::monotonic_resource> memory_;
    boost::json::value_stack stack_;

    std::exception_ptr rootFailure_;
    std::exception_ptr itemsFailure_;
    std::exception_ptr itemFailure_;
};

struct ListItemStream::Parser {
    Parser(ItemFields fields, OnItem onItem, std::function<void()> onRestart)
        : json(jsonParseOptions(), fields, std::move(onItem), std::move(onRestart))
    {
    }
    boost::json::basic_parser<Handler> json;
    boost::system::error_code error; // sticky: later pieces are not parsed
};

ListItemStream::ListItemStream(ItemFields fields, OnItem onItem, std::function<void()> onRestart)
    : parser_(std::make_unique<Parser>(fields, std::move(onItem), std::move(onRestart)))
{
}

ListItemStream::~ListItemStream() = default;

void ListItemStream::write(std::string_view chunk)
{
    auto& parser = *parser_;
    if (parser.error || chunk.empty())
        return;
    const std::size_t used = parser.json.write_some(true, chunk.data(), chunk.size(), parser.error);
    // The parser stops after the document's value: anything but space after it is extra data.
    if (!parser.error && used < chunk.size())
        parser.error = boost::json::error::extra_data;
}

void ListItemStream::finish()
{
    auto& parser = *parser_;
    if (!parser.error)
        parser.json.write_some(false, nullptr, 0, parser.error);
    if (parser.error)
        kube::json::failInvalidJSON(parser.error);
    if (auto failure = parser.json.handler().failure())
        std::rethrow_exception(failure);
}

} // namespace dorvane::certificates
