#include "Platform/yaml/Writer.h"

#include "Platform/yaml/YamlError.h"

#include <yaml.h>

#include <climits>

namespace dorvane::yaml {
namespace {

yaml_scalar_style_t styleOf(const Node& scalar)
{
    switch (scalar.scalarStyle()) {
    case ScalarStyle::any: return YAML_ANY_SCALAR_STYLE;
    case ScalarStyle::plain: return YAML_PLAIN_SCALAR_STYLE;
    case ScalarStyle::singleQuoted: return YAML_SINGLE_QUOTED_SCALAR_STYLE;
    case ScalarStyle::doubleQuoted: return YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    case ScalarStyle::literal: return YAML_LITERAL_SCALAR_STYLE;
    case ScalarStyle::folded: return YAML_FOLDED_SCALAR_STYLE;
    }
    return YAML_ANY_SCALAR_STYLE;
}

yaml_sequence_style_t sequenceStyleOf(const Node& node)
{
    switch (node.collectionStyle()) {
    case CollectionStyle::block: return YAML_BLOCK_SEQUENCE_STYLE;
    case CollectionStyle::flow: return YAML_FLOW_SEQUENCE_STYLE;
    default: return YAML_ANY_SEQUENCE_STYLE;
    }
}

yaml_mapping_style_t mappingStyleOf(const Node& node)
{
    switch (node.collectionStyle()) {
    case CollectionStyle::block: return YAML_BLOCK_MAPPING_STYLE;
    case CollectionStyle::flow: return YAML_FLOW_MAPPING_STYLE;
    default: return YAML_ANY_MAPPING_STYLE;
    }
}

// The tag for an event: null for none, so that libyaml writes none and reads the node as it was.
yaml_char_t* tagOf(const Node& node)
{
    return node.tag().empty() ? nullptr : reinterpret_cast<yaml_char_t*>(const_cast<char*>(node.tag().c_str()));
}

int appendOutput(void* data, unsigned char* buffer, size_t size)
{
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
}

class Emitter {
public:
    explicit Emitter(const WriteOptions& options)
    {
        yaml_emitter_initialize(&emitter_);
        yaml_emitter_set_output(&emitter_, appendOutput, &output_);
        yaml_emitter_set_canonical(&emitter_, 0);
        yaml_emitter_set_indent(&emitter_, options.indent);
        yaml_emitter_set_width(&emitter_, options.width);
        yaml_emitter_set_unicode(&emitter_, options.unicode ? 1 : 0);
        yaml_emitter_set_break(&emitter_, YAML_LN_BREAK);
    }
    ~Emitter() { yaml_emitter_delete(&emitter_); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    std::string write(const Node& root)
    {
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        emit(event);
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        emit(event);
        node(root);
        yaml_document_end_event_initialize(&event, 1);
        emit(event);
        yaml_stream_end_event_initialize(&event);
        emit(event);
        if (!yaml_emitter_flush(&emitter_))
            fail();
        return std::move(output_);
    }

private:
    void node(const Node& node)
    {
        yaml_event_t event;
        switch (node.kind()) {
        case NodeKind::scalar: {
            const std::string& text = node.text();
            if (text.size() > static_cast<std::size_t>(INT_MAX))
                throw YamlError(YamlError::Kind::emit, node.mark(), "a scalar is too long");
            // libyaml checks the text and tag (both must be valid UTF-8) before it takes the event.
            // A tag is always written when there is one (neither form is implicit).
            const int implicit = node.tag().empty() ? 1 : 0;
            if (!yaml_scalar_event_initialize(&event, nullptr, tagOf(node),
                                              reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                                              static_cast<int>(text.size()), implicit, implicit, styleOf(node)))
                throw YamlError(YamlError::Kind::emit, node.mark(), "a scalar is not valid UTF-8");
            emit(event);
            return;
        }
        case NodeKind::sequence:
            if (!yaml_sequence_start_event_initialize(&event, nullptr, tagOf(node), node.tag().empty() ? 1 : 0,
                                                      sequenceStyleOf(node)))
                throw YamlError(YamlError::Kind::emit, node.mark(), "a tag is not valid UTF-8");
            emit(event);
            for (const Node& item : node.items())
                this->node(item);
            yaml_sequence_end_event_initialize(&event);
            emit(event);
            return;
        case NodeKind::mapping:
            if (!yaml_mapping_start_event_initialize(&event, nullptr, tagOf(node), node.tag().empty() ? 1 : 0,
                                                     mappingStyleOf(node)))
                throw YamlError(YamlError::Kind::emit, node.mark(), "a tag is not valid UTF-8");
            emit(event);
            for (const MappingEntry& entry : node.entries()) {
                this->node(entry.key);
                this->node(entry.value);
            }
            yaml_mapping_end_event_initialize(&event);
            emit(event);
            return;
        }
    }

    // The emitter owns the event from here on, also when it fails.
    void emit(yaml_event_t& event)
    {
        if (!yaml_emitter_emit(&emitter_, &event))
            fail();
    }

    [[noreturn]] void fail() const
    {
        throw YamlError(YamlError::Kind::emit, {}, emitter_.problem ? emitter_.problem : "unknown problem");
    }

    yaml_emitter_t emitter_;
    std::string output_;
};

} // namespace

std::string writeDocument(const Node& root, const WriteOptions& options)
{
    Emitter emitter(options);
    return emitter.write(root);
}

} // namespace dorvane::yaml
