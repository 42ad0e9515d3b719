// A Secret's values stay off the screen until the user reveals them: the YAML shown and edited holds
// a mask in place of every value of `data` and `stringData`, and a draft that still holds masks is
// given its real values back before it is sent, so that a mask never reaches the server as data.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dorvane::editing {

class SecretMasking {
public:
    static constexpr std::string_view maskText = "<hidden>";

    // Which values a draft's masks stand for: the members of data and stringData, by key.
    struct Values {
        std::map<std::string, std::string, std::less<>> data;
        std::map<std::string, std::string, std::less<>> stringData;
    };

    class UnknownMaskedKey : public std::runtime_error {
    public:
        explicit UnknownMaskedKey(const std::string& field, const std::string& key);
    };

    // Core Secrets only.
    static bool masks(const client::ResourceKind& kind);
    // The object with each string value of data and stringData replaced by maskText.
    static client::JSONValue masked(const client::JSONValue& object);
    static Values valuesOf(const client::JSONValue& object);
    // The draft with every masked value of data and stringData put back from `values`; the draft
    // unchanged (its text as the user wrote it) when it holds no mask there. Throws the YAML layer's
    // error for a draft that does not read, and UnknownMaskedKey for a mask under a key `values` does
    // not have (the user added or renamed a key and left the mask in it).
    static std::string restored(const std::string& draft, const Values& values);
};

} // namespace dorvane::editing
