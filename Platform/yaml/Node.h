// An ordered YAML node tree: scalars keep their text, style and tag; mappings keep key order.
#pragma once

#include "Platform/yaml/Mark.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dorvane::yaml {

enum class NodeKind { scalar, sequence, mapping };
enum class ScalarStyle { any, plain, singleQuoted, doubleQuoted, literal, folded };
enum class CollectionStyle { any, block, flow };

// "a scalar", "a sequence", "a mapping": for messages.
std::string_view describe(NodeKind kind);

struct MappingEntry;

class Node {
public:
    // The empty plain scalar, which reads as null.
    Node();
    static Node scalar(std::string text, ScalarStyle style = ScalarStyle::any, std::string tag = {});
    static Node sequence(CollectionStyle style = CollectionStyle::any);
    static Node mapping(CollectionStyle style = CollectionStyle::any);

    NodeKind kind() const;
    bool isScalar() const { return kind() == NodeKind::scalar; }
    bool isSequence() const { return kind() == NodeKind::sequence; }
    bool isMapping() const { return kind() == NodeKind::mapping; }

    // Throws YamlError (wrongNodeKind, with this node's position) unless the node is of `kind`.
    void expect(NodeKind kind) const;

    // The tag as libyaml resolved it ("tag:yaml.org,2002:str", "!local"); empty when none was written.
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }

    const Mark& mark() const { return mark_; }
    void setMark(Mark mark) { mark_ = mark; }

    // How the text named this node, for callers that must not edit shared values: the anchor it was
    // defined with ("&base"), or the anchor an alias ("*base") copied it from. The writer writes
    // neither; a copied node keeps the anchors of its children.
    const std::string& anchor() const { return anchor_; }
    void setAnchor(std::string anchor) { anchor_ = std::move(anchor); }
    const std::string& aliasOf() const { return aliasOf_; }
    void setAliasOf(std::string anchor) { aliasOf_ = std::move(anchor); }

    // Scalars. text() and scalarStyle() throw wrongNodeKind on a collection; scalarText() is null there.
    const std::string& text() const;
    const std::string* scalarText() const noexcept;
    ScalarStyle scalarStyle() const;
    void setScalarStyle(ScalarStyle style);
    // A scalar that reads as null: a plain "", "~", "null", "Null", "NULL", or any text tagged !!null.
    bool isNull() const;

    // Collections; both throw wrongNodeKind on a scalar.
    CollectionStyle collectionStyle() const;
    void setCollectionStyle(CollectionStyle style);

    // Sequences; throw wrongNodeKind on another kind.
    std::vector<Node>& items();
    const std::vector<Node>& items() const;

    // Mappings; entries() throws wrongNodeKind on another kind.
    std::vector<MappingEntry>& entries();
    const std::vector<MappingEntry>& entries() const;
    // The value of the entry whose key is a scalar with exactly this text (the last one, should
    // duplicate keys have been allowed in); null when there is none or this node is not a mapping.
    const Node* find(std::string_view key) const;
    Node* find(std::string_view key);
    // Replaces the value of the entry find() names (keeping its place and its key's style), or
    // appends a new entry with a key of free style.
    void set(std::string_view key, Node value);
    // Removes every entry with this key and says how many there were.
    std::size_t erase(std::string_view key);

    // Same kind, tag, styles, texts and children, in order; positions, anchors and aliases are not
    // compared.
    friend bool operator==(const Node& a, const Node& b);

private:
    struct ScalarData {
        std::string text;
        ScalarStyle style = ScalarStyle::any;
    };
    std::variant<ScalarData, std::vector<Node>, std::vector<MappingEntry>> content_;
    CollectionStyle collectionStyle_ = CollectionStyle::any;
    std::string tag_;
    Mark mark_;
    std::string anchor_;
    std::string aliasOf_;
};

struct MappingEntry {
    Node key;
    Node value;
};

} // namespace dorvane::yaml
