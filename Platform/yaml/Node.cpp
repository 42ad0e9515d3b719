#include "Platform/yaml/Node.h"

#include "Platform/yaml/ScalarResolver.h"
#include "Platform/yaml/YamlError.h"

#include <algorithm>
#include <utility>

namespace dorvane::yaml {

std::string_view describe(NodeKind kind)
{
    switch (kind) {
    case NodeKind::scalar: return "a scalar";
    case NodeKind::sequence: return "a sequence";
    case NodeKind::mapping: return "a mapping";
    }
    return "a node";
}

Node::Node() : content_(ScalarData{}) {}

Node Node::scalar(std::string text, ScalarStyle style, std::string tag)
{
    Node node;
    node.content_ = ScalarData{std::move(text), style};
    node.tag_ = std::move(tag);
    return node;
}

Node Node::sequence(CollectionStyle style)
{
    Node node;
    node.content_ = std::vector<Node>{};
    node.collectionStyle_ = style;
    return node;
}

Node Node::mapping(CollectionStyle style)
{
    Node node;
    node.content_ = std::vector<MappingEntry>{};
    node.collectionStyle_ = style;
    return node;
}

NodeKind Node::kind() const { return static_cast<NodeKind>(content_.index()); }

void Node::expect(NodeKind wanted) const
{
    if (kind() != wanted)
        throw YamlError(YamlError::Kind::wrongNodeKind, mark_, std::string(describe(wanted)),
                        std::string(describe(kind())));
}

const std::string& Node::text() const
{
    expect(NodeKind::scalar);
    return std::get<ScalarData>(content_).text;
}

const std::string* Node::scalarText() const noexcept
{
    const auto* data = std::get_if<ScalarData>(&content_);
    return data ? &data->text : nullptr;
}

ScalarStyle Node::scalarStyle() const
{
    expect(NodeKind::scalar);
    return std::get<ScalarData>(content_).style;
}

void Node::setScalarStyle(ScalarStyle style)
{
    expect(NodeKind::scalar);
    std::get<ScalarData>(content_).style = style;
}

bool Node::isNull() const { return isScalar() && resolveScalar(*this) == ScalarType::null; }

CollectionStyle Node::collectionStyle() const
{
    if (isScalar())
        throw YamlError(YamlError::Kind::wrongNodeKind, mark_, "a sequence or a mapping",
                        std::string(describe(kind())));
    return collectionStyle_;
}

void Node::setCollectionStyle(CollectionStyle style)
{
    collectionStyle();
    collectionStyle_ = style;
}

std::vector<Node>& Node::items()
{
    expect(NodeKind::sequence);
    return std::get<std::vector<Node>>(content_);
}

const std::vector<Node>& Node::items() const
{
    expect(NodeKind::sequence);
    return std::get<std::vector<Node>>(content_);
}

std::vector<MappingEntry>& Node::entries()
{
    expect(NodeKind::mapping);
    return std::get<std::vector<MappingEntry>>(content_);
}

const std::vector<MappingEntry>& Node::entries() const
{
    expect(NodeKind::mapping);
    return std::get<std::vector<MappingEntry>>(content_);
}

const Node* Node::find(std::string_view key) const
{
    const auto* pairs = std::get_if<std::vector<MappingEntry>>(&content_);
    if (!pairs)
        return nullptr;
    // The last entry wins, as in the JSON conversion, when duplicate keys were allowed in.
    for (auto entry = pairs->rbegin(); entry != pairs->rend(); ++entry) {
        const std::string* text = entry->key.scalarText();
        if (text && *text == key)
            return &entry->value;
    }
    return nullptr;
}

Node* Node::find(std::string_view key) { return const_cast<Node*>(std::as_const(*this).find(key)); }

void Node::set(std::string_view key, Node value)
{
    if (Node* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries().push_back(MappingEntry{scalar(std::string(key)), std::move(value)});
}

std::size_t Node::erase(std::string_view key)
{
    return std::erase_if(entries(), [&](const MappingEntry& entry) {
        const std::string* text = entry.key.scalarText();
        return text && *text == key;
    });
}

bool operator==(const Node& a, const Node& b)
{
    if (a.kind() != b.kind() || a.tag_ != b.tag_)
        return false;
    switch (a.kind()) {
    case NodeKind::scalar: {
        const auto& x = std::get<Node::ScalarData>(a.content_);
        const auto& y = std::get<Node::ScalarData>(b.content_);
        return x.text == y.text && x.style == y.style;
    }
    case NodeKind::sequence:
        return a.collectionStyle_ == b.collectionStyle_ && a.items() == b.items();
    case NodeKind::mapping:
        return a.collectionStyle_ == b.collectionStyle_ &&
               std::equal(a.entries().begin(), a.entries().end(), b.entries().begin(), b.entries().end(),
                          [](const MappingEntry& x, const MappingEntry& y) {
                              return x.key == y.key && x.value == y.value;
                          });
    }
    return false;
}

} // namespace dorvane::yaml
