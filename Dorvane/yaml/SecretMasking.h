// A Secret's values stay off the screen until the user reveals them: the YAML shown and edited holds
// a mask in place of every value of `data` and `stringData`, also inside an annotation that embeds
// the Secret's own manifest as JSON (kubectl's last-applied-configuration), and a draft that still
// holds masks is given its real values back before it is sent, so that a mask never reaches the
// server as data.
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
    /// The annotation `kubectl apply` leaves, which holds a whole copy of the object it applied.
    static constexpr std::string_view lastAppliedAnnotation = "kubectl.kubernetes.io/last-applied-configuration";
    /// What a Secret's copy of itself reads as wherever annotations are listed.
    static constexpr std::string_view concealedAnnotationText = "(hidden: holds a copy of the Secret's data)";

    // An annotation that embeds a Secret manifest: its text as loaded, and that text as shown.
    struct EmbeddedManifest {
        std::string text;
        std::string masked;
    };

    // Which values a draft's masks stand for: the members of data and stringData, by key, and the
    // annotations that embed a Secret manifest, by annotation key.
    struct Values {
        std::map<std::string, std::string, std::less<>> data;
        std::map<std::string, std::string, std::less<>> stringData;
        std::map<std::string, EmbeddedManifest, std::less<>> annotations;
    };

    class UnknownMaskedKey : public std::runtime_error {
    public:
        explicit UnknownMaskedKey(const std::string& field, const std::string& key);
    };

    // Core Secrets only.
    static bool masks(const client::ResourceKind& kind);
    // Whether an annotation's text is the JSON of a Secret manifest, and so carries its values.
    static bool embedsSecretManifest(std::string_view annotationText);
    // Whether a core Secret's annotation is kept off the screen: the last-applied copy, or any
    // other that embeds a Secret manifest.
    static bool conceals(std::string_view annotationKey, std::string_view annotationText);
    // The object with each string value of data and stringData replaced by maskText, and each
    // annotation that is the JSON text of a Secret manifest written again with its values masked.
    static client::JSONValue masked(const client::JSONValue& object);
    static Values valuesOf(const client::JSONValue& object);
    // The draft with every masked value of data and stringData put back from `values`, and every
    // masked annotation given its loaded text back (or, when the user edited it, its masked values);
    // the draft unchanged (its text as the user wrote it) when it holds no mask there. Throws the YAML
    // layer's error for a draft that does not read, and UnknownMaskedKey for a mask under a key
    // `values` does not have (the user added or renamed a key and left the mask in it).
    static std::string restored(const std::string& draft, const Values& values);
};

} // namespace dorvane::editing
