#include "Platform/yaml/Reader.h"

#include "Platform/yaml/YamlError.h"

#include <yaml.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dorvane::yaml {
namespace {

Mark markOf(const yaml_mark_t& mark) { return Mark{mark.line + 1, mark.column + 1}; }

// libyaml's reader reports a byte offset only; count lines up to it.
Mark markAtOffset(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    Mark mark{1, 1};
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++mark.line;
            mark.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++mark.column;
        }
    }
    return mark;
}

std::string toString(const yaml_char_t* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

ScalarStyle styleOf(yaml_scalar_style_t style)
{
    switch (style) {
    case YAML_PLAIN_SCALAR_STYLE: return ScalarStyle::plain;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::singleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::doubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::folded;
    default: return ScalarStyle::any;
    }
}

CollectionStyle styleOf(bool flow) { return flow ? CollectionStyle::flow : CollectionStyle::block; }

// The nodes and scalar bytes of a subtree, for the alias budgets, and how many collections deep it
// nests, for the nesting limit an alias copy must keep too.
struct Weight {
    std::size_t nodes = 0;
    std::size_t textBytes = 0;
    std::size_t depth = 0;

    void addChild(const Weight& child)
    {
        nodes += child.nodes;
        textBytes += child.textBytes;
        depth = std::max(depth, child.depth + 1);
    }
};

Weight weigh(const Node& node)
{
    Weight weight{1, node.tag().size(), node.isScalar() ? 0u : 1u};
    if (const std::string* text = node.scalarText()) {
        weight.textBytes += text->size();
    } else if (node.isSequence()) {
        for (const Node& item : node.items())
            weight.addChild(weigh(item));
    } else {
        for (const MappingEntry& entry : node.entries()) {
            weight.addChild(weigh(entry.key));
            weight.addChild(weigh(entry.value));
        }
    }
    return weight;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text)
    {
        yaml_parser_initialize(&parser_);
        // libyaml insists on a buffer, also for an empty text.
        static const unsigned char none = 0;
        const auto* input = text.empty() ? &none : reinterpret_cast<const unsigned char*>(text.data());
        yaml_parser_set_input_string(&parser_, input, text.size());
    }
    ~Parser() { yaml_parser_delete(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next event; the caller deletes it. Throws the parser's error.
    yaml_event_t next()
    {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser_, &event))
            throw error();
        return event;
    }

private:
    YamlError error() const
    {
        const std::string problem = parser_.problem ? parser_.problem : "unknown problem";
        if (parser_.error == YAML_READER_ERROR)
            return YamlError(YamlError::Kind::syntax, markAtOffset(text_, parser_.problem_offset), problem);
        return YamlError(YamlError::Kind::syntax, markOf(parser_.problem_mark), problem,
                         parser_.context ? parser_.context : "", markOf(parser_.context_mark));
    }

    std::string_view text_;
    yaml_parser_t parser_;
};

struct EventGuard {
    yaml_event_t& event;
    ~EventGuard() { yaml_event_delete(&event); }
};

// Builds the tree from the event stream, one open collection per frame.
class TreeBuilder {
public:
    explicit TreeBuilder(const ReadOptions& options) : options_(options) {}

    void scalar(const yaml_event_t& event)
    {
        const auto& data = event.data.scalar;
        Node node = Node::scalar(std::string(reinterpret_cast<const char*>(data.value), data.length),
                                 styleOf(data.style), toString(data.tag));
        node.setMark(markOf(event.start_mark));
        const std::string anchor = toString(data.anchor);
        if (!anchor.empty()) {
            node.setAnchor(anchor);
            remember(anchor, node);
        }
        add(std::move(node));
    }

    void open(const yaml_event_t& event, bool isMapping)
    {
        if (frames_.size() >= options_.maxDepth)
            throw YamlError(YamlError::Kind::nestingLimit, markOf(event.start_mark), {}, {}, {}, options_.maxDepth);
        Frame frame;
        if (isMapping) {
            frame.node = Node::mapping(styleOf(event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE));
            frame.node.setTag(toString(event.data.mapping_start.tag));
            frame.anchor = toString(event.data.mapping_start.anchor);
        } else {
            frame.node = Node::sequence(styleOf(event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE));
            frame.node.setTag(toString(event.data.sequence_start.tag));
            frame.anchor = toString(event.data.sequence_start.anchor);
        }
        frame.node.setMark(markOf(event.start_mark));
        frame.node.setAnchor(frame.anchor);
        if (!frame.anchor.empty())
            openAnchors_.insert(frame.anchor);
        frames_.push_back(std::move(frame));
    }

    void close()
    {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (!frame.anchor.empty()) {
            openAnchors_.erase(frame.anchor);
            remember(frame.anchor, frame.node);
        }
        add(std::move(frame.node));
    }

    void alias(const yaml_event_t& event)
    {
        const std::string name = toString(event.data.alias.anchor);
        const Mark mark = markOf(event.start_mark);
        if (openAnchors_.contains(name))
            throw YamlError(YamlError::Kind::recursiveAlias, mark, name);
        const auto found = anchors_.find(name);
        if (found == anchors_.end())
            throw YamlError(YamlError::Kind::unknownAlias, mark, name);
        // The copy nests as deep as its anchor did, below the collections open here: nested aliases
        // of deep anchors must not build a tree deeper than the text itself may nest.
        if (frames_.size() + found->second.weight.depth > options_.maxDepth)
            throw YamlError(YamlError::Kind::nestingLimit, mark, {}, {}, {}, options_.maxDepth);
        charge(found->second.weight, mark);
        Node copy = found->second.node;
        copy.setMark(mark);
        copy.setAnchor({});
        copy.setAliasOf(name);
        add(std::move(copy));
    }

    std::optional<Node> takeRoot() { return std::move(root_); }

private:
    struct Frame {
        Node node;
        std::string anchor;
        std::optional<Node> pendingKey;
        std::unordered_set<std::string> keys;
    };
    struct Anchored {
        Node node;
        Weight weight;
    };

    // Both the copy kept for an anchor and each copy an alias makes count against the budget, so
    // that neither nested anchors nor aliases of aliases can multiply a small text.
    void remember(const std::string& anchor, const Node& node)
    {
        const Weight weight = weigh(node);
        charge(weight, node.mark());
        anchors_.insert_or_assign(anchor, Anchored{node, weight});
    }

    void charge(const Weight& weight, const Mark& mark)
    {
        expanded_.nodes += weight.nodes;
        expanded_.textBytes += weight.textBytes;
        if (expanded_.nodes > options_.aliasNodeBudget)
            throw YamlError(YamlError::Kind::aliasLimit, mark, std::to_string(options_.aliasNodeBudget) + " nodes");
        if (expanded_.textBytes > options_.aliasTextBudget)
            throw YamlError(YamlError::Kind::aliasLimit, mark,
                            std::to_string(options_.aliasTextBudget) + " bytes of text");
    }

    void add(Node node)
    {
        if (frames_.empty()) {
            root_ = std::move(node);
            return;
        }
        Frame& frame = frames_.back();
        if (frame.node.isSequence()) {
            frame.node.items().push_back(std::move(node));
            return;
        }
        if (frame.pendingKey) {
            frame.node.entries().push_back(MappingEntry{std::move(*frame.pendingKey), std::move(node)});
            frame.pendingKey.reset();
            return;
        }
        if (!node.isScalar())
            throw YamlError(YamlError::Kind::complexKey, node.mark());
        if (!options_.allowDuplicateKeys && !frame.keys.insert(node.text()).second)
            throw YamlError(YamlError::Kind::duplicateKey, node.mark(), node.text());
        frame.pendingKey = std::move(node);
    }

    const ReadOptions& options_;
    std::vector<Frame> frames_;
    std::optional<Node> root_;
    std::unordered_map<std::string, Anchored> anchors_;
    std::unordered_set<std::string> openAnchors_;
    Weight expanded_;
};

// Reads the events of the document just started up to its end, building nothing.
void skipDocument(Parser& parser)
{
    while (true) {
        yaml_event_t event = parser.next();
        EventGuard guard{event};
        if (event.type == YAML_DOCUMENT_END_EVENT || event.type == YAML_STREAM_END_EVENT)
            return;
    }
}

} // namespace

std::optional<Node> readDocument(std::string_view text, const ReadOptions& options)
{
    Parser parser(text);
    TreeBuilder builder(options);
    bool sawDocument = false;
    while (true) {
        yaml_event_t event = parser.next();
        EventGuard guard{event};
        switch (event.type) {
        case YAML_STREAM_END_EVENT:
            return builder.takeRoot();
        case YAML_DOCUMENT_START_EVENT:
            if (sawDocument) {
                // A syntax error in the second document is the more useful message: read it through.
                const Mark second = markOf(event.start_mark);
                skipDocument(parser);
                throw YamlError(YamlError::Kind::multipleDocuments, second);
            }
            sawDocument = true;
            break;
        case YAML_SCALAR_EVENT:
            builder.scalar(event);
            break;
        case YAML_SEQUENCE_START_EVENT:
            builder.open(event, false);
            break;
        case YAML_MAPPING_START_EVENT:
            builder.open(event, true);
            break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            builder.close();
            break;
        case YAML_ALIAS_EVENT:
            builder.alias(event);
            break;
        default:
            break;
        }
    }
}

} // namespace dorvane::yaml
