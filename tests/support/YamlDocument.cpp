/*
 * Turns YAML text into a JSON value by having libyaml build its node tree and then walking that
 * tree from the root. Mappings and sequences recurse, while scalars are typed from their text and
 * quoting. Failures to parse or convert leave as YamlError, and guards free the parser and the
 * document on the way out.
 */
#include "tests/support/YamlDocument.h"

#include <boost/json.hpp>

#include <yaml.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace kubetest {
namespace {

using boost::json::value;

// A plain scalar's JSON type follows YAML 1.1's core resolution as the server's decoder applies it.
value scalar(const yaml_node_t& node) {
    std::string text(reinterpret_cast<const char*>(node.data.scalar.value), node.data.scalar.length);
    // Quoting or block style settles the type: a quoted 5 stays a string, a bare 5 becomes a
    // number.
    if (node.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return value(text);
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return nullptr;
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an old value would spoil the
    // test below. 9223372036854775808 overflows, fails that test and becomes a double.
    errno = 0;
    long long integer = std::strtoll(text.c_str(), &end, 10);
    if (end && *end == '\0' && errno == 0 && text.find_first_not_of("+-0123456789") == std::string::npos) return integer;
    // The character check keeps strtod from taking inf or hexadecimal forms. 1.2.3 passes it, but
    // strtod stops at the second dot, so the text stays a string.
    if (text.find_first_not_of("+-0123456789.eE") == std::string::npos && text.find_first_of("0123456789") != std::string::npos) {
        double d = std::strtod(text.c_str(), &end);
        if (end && *end == '\0') return d;
    }
    return value(text);
}

value convert(yaml_document_t& document, yaml_node_t* node, int depth) {
    if (!node) return nullptr;
    // The loader resolves an alias to the node it names, so a node can contain itself; this limit
    // ends such a loop as well as plain deep nesting.
    if (depth > 200) throw YamlError("error converting YAML to JSON: nesting too deep");
    switch (node->type) {
    case YAML_SCALAR_NODE: return scalar(*node);
    case YAML_SEQUENCE_NODE: {
        boost::json::array out;
        for (auto* item = node->data.sequence.items.start; item < node->data.sequence.items.top; ++item)
            out.push_back(convert(document, yaml_document_get_node(&document, *item), depth + 1));
        return out;
    }
    case YAML_MAPPING_NODE: {
        boost::json::object out;
        for (auto* pair = node->data.mapping.pairs.start; pair < node->data.mapping.pairs.top; ++pair) {
            yaml_node_t* key = yaml_document_get_node(&document, pair->key);
            if (!key || key->type != YAML_SCALAR_NODE) throw YamlError("error converting YAML to JSON: non-scalar key");
            // A key keeps its raw text, so a bare 1 or true becomes a string name. A repeated key
            // overwrites the earlier value.
            std::string name(reinterpret_cast<const char*>(key->data.scalar.value), key->data.scalar.length);
            out[name] = convert(document, yaml_document_get_node(&document, pair->value), depth + 1);
        }
        return out;
    }
    case YAML_NO_NODE: break;
    }
    return nullptr;
}

}  // namespace

value parseYaml(std::string_view text) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) throw YamlError("error converting YAML to JSON: cannot start the parser");
    std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> parserGuard(&parser, yaml_parser_delete);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_document_t document;
    if (!yaml_parser_load(&parser, &document)) {
        std::string problem = parser.problem ? parser.problem : "invalid YAML";
        throw YamlError("error converting YAML to JSON: yaml: line " + std::to_string(parser.problem_mark.line + 1) +
                        ": " + problem);
    }
    // Guarded only from here, because a failed load has already freed the document.
    std::unique_ptr<yaml_document_t, void (*)(yaml_document_t*)> documentGuard(&document, yaml_document_delete);
    return convert(document, yaml_document_get_root_node(&document), 0);
}

}  // namespace kubetest
