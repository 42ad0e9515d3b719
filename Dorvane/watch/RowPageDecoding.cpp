// A Table page decoded straight into rows: one pass of the JSON parser over the body, each row built
// as its object ends, with no document tree in between and no text made for where a value sits.
//
// The pass accepts only what the tree decoder accepts and builds the same rows. Whatever it does
// not take as it stands (a wrong type, a missing required key, a key given twice, bad JSON) is
// handed to the tree decoder, which then decodes the page or fails with its own clear message, so
// that errors read the same either way and rows never differ.
#include "Dorvane/watch/RowPage.h"

#include "Platform/json/JsonParseOptions.h"
#include "Platform/kube/models/JsonFields.h"

#include <boost/json/basic_parser_impl.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace dorvane::watch {
namespace {

using client::JSONValue;

// What a value fills: a field of the page, or a container whose values fill the slots below it.
enum class Slot : std::uint8_t {
    skip, // an unknown key's value, read and dropped
    table,
    listMeta,
    listResourceVersion,
    listContinue,
    columns,
    column,
    columnName,
    columnType,
    columnFormat,
    columnDescription,
    columnPriority,
    rows,
    row,
    cells,
    cell,
    partial,
    partialText, // apiVersion and kind: checked, not kept by a row
    meta,
    metaName,
    metaGenerateName,
    metaNamespace,
    metaUID,
    metaResourceVersion,
    metaGeneration,
    metaCreated,
    metaDeleted,
    metaGracePeriod,
    labels,
    annotations,
    mapValue,
    ownerReferences,
    ownerReference,
    ownerAPIVersion,
    ownerKind,
    ownerName,
    ownerUID,
    ownerController,
    ownerBlocksDeletion,
    finalizers,
    finalizer,
    nested, // a member or element of an object or array inside a cell
};

struct Key {
    std::string_view name;
    Slot slot;
};

constexpr Key tableKeys[] = {{"metadata", Slot::listMeta}, {"columnDefinitions", Slot::columns}, {"rows", Slot::rows}};
constexpr Key listMetaKeys[] = {{"resourceVersion", Slot::listResourceVersion}, {"continue", Slot::listContinue}};
constexpr Key columnKeys[] = {{"name", Slot::columnName},
                              {"type", Slot::columnType},
                              {"format", Slot::columnFormat},
                              {"description", Slot::columnDescription},
                              {"priority", Slot::columnPriority}};
constexpr Key rowKeys[] = {{"cells", Slot::cells}, {"object", Slot::partial}};
constexpr Key partialKeys[] = {{"metadata", Slot::meta}, {"apiVersion", Slot::partialText}, {"kind", Slot::partialText}};
constexpr Key metaKeys[] = {{"name", Slot::metaName},
                            {"namespace", Slot::metaNamespace},
                            {"uid", Slot::metaUID},
                            {"resourceVersion", Slot::metaResourceVersion},
                            {"creationTimestamp", Slot::metaCreated},
                            {"labels", Slot::labels},
                            {"ownerReferences", Slot::ownerReferences},
                            {"generateName", Slot::metaGenerateName},
                            {"annotations", Slot::annotations},
                            {"generation", Slot::metaGeneration},
                            {"deletionTimestamp", Slot::metaDeleted},
                            {"deletionGracePeriodSeconds", Slot::metaGracePeriod},
                            {"finalizers", Slot::finalizers}};
constexpr Key ownerKeys[] = {{"apiVersion", Slot::ownerAPIVersion},
                             {"kind", Slot::ownerKind},
                             {"name", Slot::ownerName},
                             {"uid", Slot::ownerUID},
                             {"controller", Slot::ownerController},
                             {"blockOwnerDeletion", Slot::ownerBlocksDeletion}};

// The parser's handler. Returning false stops the pass; the page then goes to the tree decoder.
class RowPageHandler {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    RowPage page;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }

    bool on_object_begin(boost::system::error_code& ec) { return open(next(), true) || refuse(ec); }
    bool on_object_end(std::size_t, boost::system::error_code& ec) { return close() || refuse(ec); }
    bool on_array_begin(boost::system::error_code& ec) { return open(next(), false) || refuse(ec); }
    bool on_array_end(std::size_t, boost::system::error_code& ec) { return close() || refuse(ec); }

    bool on_key_part(boost::json::string_view s, std::size_t, boost::system::error_code&)
    {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::system::error_code& ec)
    {
        const bool taken = key(whole(s));
        text_.clear();
        return taken || refuse(ec);
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::system::error_code&)
    {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, boost::system::error_code& ec)
    {
        const bool taken = string(next(), whole(s));
        text_.clear();
        return taken || refuse(ec);
    }
    bool on_number_part(boost::json::string_view, boost::system::error_code&) { return true; }
    bool on_int64(std::int64_t value, boost::json::string_view, boost::system::error_code& ec)
    {
        return number(next(), JSONValue(value), value) || refuse(ec);
    }
    bool on_uint64(std::uint64_t value, boost::json::string_view, boost::system::error_code& ec)
    {
        std::optional<std::int64_t> whole;
        if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            whole = std::int64_t(value);
        return number(next(), JSONValue(value), whole) || refuse(ec);
    }
    bool on_double(double value, boost::json::string_view, boost::system::error_code& ec)
    {
        // The integer rule of the tree decoder: a double in range with no fraction.
        constexpr double limit = 9223372036854775808.0; // 2^63
        std::optional<std::int64_t> whole;
        if (value >= -limit && value < limit && value == double(std::int64_t(value)))
            whole = std::int64_t(value);
        return number(next(), JSONValue(value), whole) || refuse(ec);
    }
    bool on_bool(bool value, boost::system::error_code& ec) { return boolean(next(), value) || refuse(ec); }
    bool on_null(boost::system::error_code& ec) { return null(next()) || refuse(ec); }
    bool on_comment_part(boost::json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::system::error_code&) { return true; }

private:
    // An open object or array: the slot it fills, and for objects the known keys seen so far.
    struct Frame {
        Slot slot;
        bool object;
        std::uint32_t seen = 0;
    };
    // An object or array inside a cell, as it is being built.
    struct Nested {
        JSONValue::Object members;
        JSONValue::Array elements;
        std::string key;
    };

    static bool refuse(boost::system::error_code& ec)
    {
        ec = boost::json::error::syntax;
        return false;
    }

    std::string_view whole(boost::json::string_view last)
    {
        if (text_.empty())
            return {last.data(), last.size()};
        text_.append(last.data(), last.size());
        return text_;
    }

    // The slot of the value that comes next.
    Slot next() const
    {
        if (frames_.empty())
            return Slot::table;
        const Frame& top = frames_.back();
        if (top.object)
            return field_;
        switch (top.slot) {
        case Slot::columns: return Slot::column;
        case Slot::rows: return Slot::row;
        case Slot::cells: return Slot::cell;
        case Slot::ownerReferences: return Slot::ownerReference;
        case Slot::finalizers: return Slot::finalizer;
        case Slot::cell:
        case Slot::nested: return Slot::nested;
        default: return Slot::skip;
        }
    }

    template <std::size_t N>
    bool known(const Key (&keys)[N], std::string_view name)
    {
        Frame& top = frames_.back();
        for (std::size_t i = 0; i < N; ++i) {
            if (keys[i].name != name)
                continue;
            if (top.seen & (1u << i))
                return false; // a key given twice: the tree decoder's choice of value stands
            top.seen |= 1u << i;
            field_ = keys[i].slot;
            return true;
        }
        field_ = Slot::skip;
        return true;
    }

    bool key(std::string_view name)
    {
        switch (frames_.back().slot) {
        case Slot::table: return known(tableKeys, name);
        case Slot::listMeta: return known(listMetaKeys, name);
        case Slot::column: return known(columnKeys, name);
        case Slot::row: return known(rowKeys, name);
        case Slot::partial: return known(partialKeys, name);
        case Slot::meta: return known(metaKeys, name);
        case Slot::ownerReference: return known(ownerKeys, name);
        case Slot::labels:
        case Slot::annotations:
            mapKey_.assign(name);
            field_ = Slot::mapValue;
            return true;
        case Slot::cell:
        case Slot::nested:
            nested_.back().key.assign(name);
            field_ = Slot::nested;
            return true;
        default: field_ = Slot::skip; return true;
        }
    }

    bool open(Slot slot, bool object)
    {
        switch (slot) {
        case Slot::skip: break;
        case Slot::table:
        case Slot::listMeta:
        case Slot::column:
        case Slot::row:
        case Slot::partial:
        case Slot::ownerReference:
            if (!object)
                return false;
            if (slot == Slot::column)
                column_ = {};
            if (slot == Slot::row)
                row_ = std::make_shared<RowItem>();
            if (slot == Slot::ownerReference)
                owner_ = {};
            break;
        case Slot::meta:
            if (!object)
                return false;
            row_->metadata.emplace();
            break;
        case Slot::labels:
        case Slot::annotations:
            if (!object)
                return false;
            break;
        case Slot::columns:
            if (object)
                return false;
            page.columns.emplace();
            break;
        case Slot::cells:
            if (object)
                return false;
            // Rows have one cell per column: sized once, as the tree decoder sizes them.
            row_->cells.reserve(width_ ? width_ : page.columns ? page.columns->size() : 0);
            break;
        case Slot::rows:
        case Slot::ownerReferences:
        case Slot::finalizers:
            if (object)
                return false;
            break;
        case Slot::cell:
        case Slot::nested: nested_.emplace_back(); break;
        default: return false;
        }
        frames_.push_back({slot, object});
        return true;
    }

    bool close()
    {
        const Frame frame = frames_.back();
        frames_.pop_back();
        switch (frame.slot) {
        case Slot::column:
            // Name and type are required; null or another type was refused as it came.
            if ((frame.seen & 0b11) != 0b11)
                return false;
            page.columns->push_back(std::move(column_));
            return true;
        case Slot::row: return finishRow(frame);
        case Slot::ownerReference:
            if ((frame.seen & 0b1111) != 0b1111) // the four texts are required
                return false;
            row_->metadata->ownerReferences.push_back(std::move(owner_));
            return true;
        case Slot::cell:
        case Slot::nested: {
            Nested done = std::move(nested_.back());
            nested_.pop_back();
            JSONValue value = frame.object ? JSONValue(std::move(done.members)) : JSONValue(std::move(done.elements));
            return frame.slot == Slot::cell ? (row_->cells.push_back(std::move(value)), true) : place(std::move(value));
        }
        default: return true;
        }
    }

    // The row was built in place, where it stays: only its keys are left to set.
    bool finishRow(const Frame& frame)
    {
        if (!(frame.seen & 1u))
            return false; // "cells" is required
        width_ = row_->cells.size();
        if (row_->metadata && row_->keyFromMetadata())
            page.rows.push_back(std::move(row_));
        row_.reset();
        return true;
    }

    // A value inside a cell's object or array.
    bool place(JSONValue value)
    {
        Nested& parent = nested_.back();
        if (!frames_.back().object) {
            parent.elements.push_back(std::move(value));
            return true;
        }
        return parent.members.emplace(std::move(parent.key), std::move(value)).second;
    }

    bool string(Slot slot, std::string_view text)
    {
        switch (slot) {
        case Slot::skip:
        case Slot::partialText: return true;
        case Slot::listResourceVersion: page.resourceVersion.emplace(text); return true;
        case Slot::listContinue: page.continueToken.emplace(text); return true;
        case Slot::columnName: column_.name.assign(text); return true;
        case Slot::columnType: column_.type.assign(text); return true;
        case Slot::columnFormat: column_.format.emplace(text); return true;
        case Slot::columnDescription: column_.description.emplace(text); return true;
        case Slot::cell: row_->cells.emplace_back(std::string(text)); return true;
        case Slot::nested: return place(JSONValue(std::string(text)));
        case Slot::metaName: row_->metadata->name.emplace(text); return true;
        case Slot::metaGenerateName: row_->metadata->generateName.emplace(text); return true;
        case Slot::metaNamespace: row_->metadata->namespaceName.emplace(text); return true;
        case Slot::metaUID: row_->metadata->uid.emplace(text); return true;
        case Slot::metaResourceVersion: row_->metadata->resourceVersion.emplace(text); return true;
        case Slot::metaCreated: return date(row_->metadata->creationTimestamp, text);
        case Slot::metaDeleted: return date(row_->metadata->deletionTimestamp, text);
        case Slot::mapValue: {
            auto& map = frames_.back().slot == Slot::labels ? row_->metadata->labels : row_->metadata->annotations;
            return map.emplace(std::move(mapKey_), std::string(text)).second;
        }
        case Slot::ownerAPIVersion: owner_.apiVersion.assign(text); return true;
        case Slot::ownerKind: owner_.kind.assign(text); return true;
        case Slot::ownerName: owner_.name.assign(text); return true;
        case Slot::ownerUID: owner_.uid.assign(text); return true;
        case Slot::finalizer: row_->metadata->finalizers.emplace_back(text); return true;
        default: return false;
        }
    }

    static bool date(std::optional<kube::Timestamp>& field, std::string_view text)
    {
        field = kube::parseIso8601(text);
        return field.has_value();
    }

    bool number(Slot slot, JSONValue value, std::optional<std::int64_t> whole)
    {
        switch (slot) {
        case Slot::skip: return true;
        case Slot::cell: row_->cells.push_back(std::move(value)); return true;
        case Slot::nested: return place(std::move(value));
        case Slot::columnPriority: column_.priority = whole; return whole.has_value();
        case Slot::metaGeneration: row_->metadata->generation = whole; return whole.has_value();
        case Slot::metaGracePeriod: row_->metadata->deletionGracePeriodSeconds = whole; return whole.has_value();
        default: return false;
        }
    }

    bool boolean(Slot slot, bool value)
    {
        switch (slot) {
        case Slot::skip: return true;
        case Slot::cell: row_->cells.emplace_back(value); return true;
        case Slot::nested: return place(JSONValue(value));
        case Slot::ownerController: owner_.controller = value; return true;
        case Slot::ownerBlocksDeletion: owner_.blockOwnerDeletion = value; return true;
        default: return false;
        }
    }

    // Null is an absent optional value; required values, list elements and map values refuse it.
    bool null(Slot slot)
    {
        switch (slot) {
        case Slot::skip:
        case Slot::partialText:
        case Slot::listResourceVersion:
        case Slot::listContinue:
        case Slot::columnFormat:
        case Slot::columnDescription:
        case Slot::columnPriority:
        case Slot::metaName:
        case Slot::metaGenerateName:
        case Slot::metaNamespace:
        case Slot::metaUID:
        case Slot::metaResourceVersion:
        case Slot::metaGeneration:
        case Slot::metaCreated:
        case Slot::metaDeleted:
        case Slot::metaGracePeriod:
        case Slot::labels:
        case Slot::annotations:
        case Slot::ownerReferences:
        case Slot::finalizers:
        case Slot::ownerController:
        case Slot::ownerBlocksDeletion:
        case Slot::columns:
        case Slot::rows:
        case Slot::listMeta:
        case Slot::meta:
        case Slot::partial: return true;
        case Slot::cell: row_->cells.emplace_back(); return true;
        case Slot::nested: return place(JSONValue());
        default: return false;
        }
    }

    std::vector<Frame> frames_;
    Slot field_ = Slot::skip; // the slot of the value after the last key
    std::string text_;        // the parts of a key or string split by the parser
    std::string mapKey_;
    std::vector<Nested> nested_;
    // The column, owner reference and row being read; a row is built where it is kept.
    TableColumnDefinition column_;
    kube::OwnerReference owner_;
    std::shared_ptr<RowItem> row_;
    std::size_t width_ = 0; // the cells of the last row
};

} // namespace

std::optional<RowPage> RowPage::streamed(std::string_view body)
{
    boost::json::basic_parser<RowPageHandler> parser(jsonParseOptions());
    boost::system::error_code error;
    // The pass stops after the document's value: text after it is extra data, as for the tree parser.
    const std::size_t read = parser.write_some(false, body.data(), body.size(), error);
    if (error || !parser.done() || read != body.size())
        return std::nullopt;
    return std::move(parser.handler().page);
}

RowPage RowPage::fromBody(std::string_view body)
{
    if (auto page = streamed(body))
        return std::move(*page);
    return fromJSON(kube::json::parseDocument(body));
}

struct RowPage::BodyReader::Pass {
    boost::json::basic_parser<RowPageHandler> parser{jsonParseOptions()};
};

RowPage::BodyReader::BodyReader() : pass_(std::make_unique<Pass>()) {}

RowPage::BodyReader::~BodyReader() = default;

void RowPage::BodyReader::write(std::string piece)
{
    if (pass_ && !piece.empty()) {
        // Past the document's end only white space may follow (the parser would begin another).
        if (pass_->parser.done() && piece.find_first_not_of(" \t\n\r") != std::string::npos)
            pass_.reset();
    }
    if (pass_ && !piece.empty()) {
        boost::system::error_code error;
        const std::size_t read = pass_->parser.write_some(true, piece.data(), piece.size(), error);
        // Text after the document's value is extra data, as for the tree parser.
        if (error || read != piece.size())
            pass_.reset();
    }
    pieces_.push_back(std::move(piece));
}

RowPage RowPage::BodyReader::finish()
{
    if (pass_) {
        boost::system::error_code error;
        pass_->parser.write_some(false, nullptr, 0, error);
        if (!error && pass_->parser.done())
            return std::move(pass_->parser.handler().page);
        pass_.reset();
    }
    std::string body;
    std::size_t size = 0;
    for (const auto& piece : pieces_)
        size += piece.size();
    body.reserve(size);
    for (const auto& piece : pieces_)
        body += piece;
    pieces_.clear();
    return fromJSON(kube::json::parseDocument(body));
}

} // namespace dorvane::watch
