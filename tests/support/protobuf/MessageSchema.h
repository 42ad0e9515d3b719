// The field numbers and JSON names of the built-in kinds' protocol buffers messages, as far as the
// server decodes them (the public generated.proto of the Kubernetes API).
#pragma once

#include <span>
#include <string_view>

namespace kubetest::protobuf {

enum class FieldKind {
    text,          // string
    bytes,         // written in JSON as base64
    integer,       // int32 or int64 varint
    boolean,
    message,       // `FieldSpec::message`
    textMap,       // map<string, string>
    bytesMap,      // map<string, bytes>
    quantityMap,   // map<string, resource.Quantity>
    time,          // meta.v1.Time: seconds and nanos
    intOrString,   // util.intstr.IntOrString
};

struct MessageSpec;

struct FieldSpec {
    int number;
    std::string_view name;
    FieldKind kind;
    const MessageSpec* message = nullptr;
    bool repeated = false;
    // A pointer field in the Go type: written even when zero, so zero is kept.
    bool keepZero = false;
};

struct MessageSpec {
    std::span<const FieldSpec> fields;
    const FieldSpec* field(int number) const;
};

// The message of a top-level kind; null when the server cannot decode it.
const MessageSpec* messageOfKind(std::string_view apiVersion, std::string_view kind);

}  // namespace kubetest::protobuf
