#include "tests/support/LabelSelector.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>

namespace kubetest {
namespace {

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool validName(std::string_view name) {
    if (name.empty() || name.size() > 63) return false;
    if (!isAlnum(name.front()) || !isAlnum(name.back())) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return isAlnum(c) || c == '-' || c == '_' || c == '.'; });
}

bool validPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.size() > 253) return false;
    std::size_t start = 0;
    while (start <= prefix.size()) {
        auto dot = prefix.find('.', start);
        auto part = prefix.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > 63 || !std::isalnum(static_cast<unsigned char>(part.front())) ||
            !std::isalnum(static_cast<unsigned char>(part.back())))
            return false;
        for (char c : part)
            if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'))
                return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

void checkKey(const std::string& key) {
    auto slash = key.find('/');
    bool ok = slash == std::string::npos ? validName(key)
                                         : validPrefix(std::string_view(key).substr(0, slash)) &&
                                               validName(std::string_view(key).substr(slash + 1));
    if (!ok)
        throw SelectorError("unable to parse requirement: key: Invalid value: \"" + key +
                            "\": name part must consist of alphanumeric characters, '-', '_' or '.', and must start "
                            "and end with an alphanumeric character (e.g. 'MyName',  or 'my.name',  or '123-abc', "
                            "regex used for validation is '([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9]')");
}

void checkValue(const std::string& key, std::size_t index, const std::string& value) {
    if (value.empty() || validName(value)) return;
    throw SelectorError("unable to parse requirement: values[" + std::to_string(index) + "][" + key +
                        "]: Invalid value: \"" + value +
                        "\": a valid label must be an empty string or consist of alphanumeric characters, '-', '_' "
                        "or '.', and must start and end with an alphanumeric character (e.g. 'MyValue',  or "
                        "'my_value',  or '12345', regex used for validation is "
                        "'(([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])?')");
}

// The tokens of the selector language, as the server's lexer cuts them.
struct Lexer {
    std::string_view text;
    std::size_t at = 0;

    void skipSpace() {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    }
    bool done() {
        skipSpace();
        return at >= text.size();
    }
    static bool special(char c) { return c == '=' || c == '!' || c == '(' || c == ')' || c == ',' || c == '<' || c == '>'; }
    // The next token without consuming it.
    std::string peek() {
        std::size_t saved = at;
        std::string token = next();
        at = saved;
        return token;
    }
    std::string next() {
        skipSpace();
        if (at >= text.size()) return "";
        char c = text[at];
        if (c == '=' && at + 1 < text.size() && text[at + 1] == '=') { at += 2; return "=="; }
        if (c == '!' && at + 1 < text.size() && text[at + 1] == '=') { at += 2; return "!="; }
        if (special(c)) { ++at; return std::string(1, c); }
        std::size_t start = at;
        while (at < text.size() && !special(text[at]) && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        return std::string(text.substr(start, at - start));
    }
};

bool isIdentifier(const std::string& token) { return !token.empty() && !Lexer::special(token[0]); }

[[noreturn]] void expected(const std::string& found, const std::string& what) {
    throw SelectorError("unable to parse requirement: found '" + found + "', expected: " + what);
}

}  // namespace

LabelSelector LabelSelector::parse(std::string_view text) {
    LabelSelector selector;
    Lexer lexer{text};
    if (lexer.done()) return selector;
    while (true) {
        Requirement requirement;
        std::string token = lexer.next();
        if (token == "!") {
            requirement.op = Operator::doesNotExist;
            requirement.key = lexer.next();
            if (!isIdentifier(requirement.key)) expected(requirement.key, "identifier");
            checkKey(requirement.key);
        } else {
            if (!isIdentifier(token)) expected(token, "identifier");
            requirement.key = token;
            checkKey(requirement.key);
            std::string op = lexer.peek();
            if (op.empty() || op == ",") {
                requirement.op = Operator::exists;
            } else {
                lexer.next();
                if (op == "in" || op == "notin") {
                    requirement.op = op == "in" ? Operator::in : Operator::notIn;
                    std::string open = lexer.next();
                    if (open != "(") expected(open, "'(' after 'in'");
                    while (true) {
                        std::string value = lexer.peek();
                        if (value == ")") {
                            lexer.next();
                            break;
                        }
                        if (value == ",") {
                            lexer.next();
                            requirement.values.emplace_back();
                            continue;
                        }
                        if (!isIdentifier(value)) expected(value, "',', ')' or identifier");
                        lexer.next();
                        requirement.values.push_back(value);
                        std::string after = lexer.next();
                        if (after == ")") break;
                        if (after != ",") expected(after, "',' or ')'");
                    }
                    if (requirement.values.empty())
                        throw SelectorError("unable to parse requirement: values: Invalid value: \"\": for '" +
                                            op + "' operators, values set can't be empty");
                } else if (op == "=" || op == "==" || op == "!=" || op == ">" || op == "<") {
                    requirement.op = op == "!=" ? Operator::notEquals
                                     : op == ">" ? Operator::greaterThan
                                     : op == "<" ? Operator::lessThan
                                                 : Operator::equals;
                    std::string value = lexer.peek();
                    if (isIdentifier(value)) {
                        lexer.next();
                        requirement.values.push_back(value);
                    } else if (value.empty() || value == ",") {
                        requirement.values.emplace_back();
                    } else {
                        expected(value, "identifier");
                    }
                    if (requirement.op == Operator::greaterThan || requirement.op == Operator::lessThan) {
                        const auto& v = requirement.values.front();
                        if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                            throw SelectorError("unable to parse requirement: values[0]: Invalid value: \"" + v +
                                                "\": for 'Gt', 'Lt' operators, the value must be an integer");
                    }
                } else {
                    expected(op, "'=', '!=', '==', 'in', notin'");
                }
            }
        }
        for (std::size_t i = 0; i < requirement.values.size(); ++i) checkValue(requirement.key, i, requirement.values[i]);
        selector.requirements_.push_back(std::move(requirement));
        std::string separator = lexer.next();
        if (separator.empty()) break;
        if (separator != ",") expected(separator, "','");
    }
    return selector;
}

bool LabelSelector::matches(const boost::json::object* labels) const {
    for (const auto& r : requirements_) {
        const boost::json::value* found = labels ? labels->if_contains(r.key) : nullptr;
        bool has = found && found->is_string();
        std::string value = has ? std::string(found->as_string()) : std::string();
        auto inValues = [&] { return std::find(r.values.begin(), r.values.end(), value) != r.values.end(); };
        bool ok = false;
        switch (r.op) {
        case Operator::equals: ok = has && inValues(); break;
        case Operator::notEquals: ok = !has || !inValues(); break;
        case Operator::in: ok = has && inValues(); break;
        case Operator::notIn: ok = !has || !inValues(); break;
        case Operator::exists: ok = has; break;
        case Operator::doesNotExist: ok = !has; break;
        case Operator::greaterThan:
        case Operator::lessThan: {
            if (!has || value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                break;
            long long mine = std::stoll(value), theirs = std::stoll(r.values.front());
            ok = r.op == Operator::greaterThan ? mine > theirs : mine < theirs;
            break;
        }
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace kubetest
