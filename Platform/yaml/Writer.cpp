#include "Platform/yaml/Writer.h"

#include "Platform/yaml/ScalarResolver.h"
#include "Platform/yaml/YamlError.h"

#include <yaml.h>

#include <climits>

namespace dorvane::yaml {
namespace {

constexpr std::string_view stringTag = "tag:yaml.org,2002:str";

yaml_scalar_style_t styleOf(const Node& scalar)
{
    switch (scalar.scalarStyle()) {
    case ScalarStyle::any:
    case ScalarStyle::plain:
        if (scalar.tag() == stringTag && matchPlain(scalar.text()) != PlainMatch::none)
            return YAML_SINGLE_QUOTED_SCALAR_STYLE;
        return scalar.scalarStyle() == ScalarStyle::plain ? YAML_PLAIN_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE;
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
            // libyaml checks the text (it must be valid UTF-8) before it takes the event.
            if (!yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                              reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                                              static_cast<int>(text.size()), 1, 1, styleOf(node)))
                throw YamlError(YamlError::Kind::emit, node.mark(), "a scalar is not valid UTF-8");
            emit(event);
            return;
        }
        case NodeKind::sequence:
            yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, sequenceStyleOf(node));
            emit(event);
            for (const Node& item : node.items())
                this->node(item);
            yaml_sequence_end_event_initialize(&event);
            emit(event);
            return;
        case NodeKind::mapping:
            yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, mappingStyleOf(node));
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
