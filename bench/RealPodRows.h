// Pod rows as a real API server sends them in a Table page with includeObject=Metadata, each with
// its own name and UID, and the allocator's count of heap in use, shared by the heap benchmarks.
#pragma once

#include "Dorvane/watch/ResourceWatcher.h"

#include <boost/json.hpp>

#include <malloc.h>

#include <string>

namespace dorvane::bench {

// One row of a pod Table page, as recorded from a real server (managed fields included).
inline constexpr const char* realPodRow = R"row({"cells":["web-5d8f9c7b6-x2k9p","1/1","Running","2 (3h ago)","3d4h",
  "10.244.1.17","node-a","\u003cnone\u003e","\u003cnone\u003e"],
  "object":{"kind":"PartialObjectMetadata","apiVersion":"meta.k8s.io/v1","metadata":{
    "name":"web-5d8f9c7b6-x2k9p","generateName":"web-5d8f9c7b6-","namespace":"team-a",
    "uid":"3f0c2b7e-9a1d-4c55-8e0f-6b2d7a9c1e42","resourceVersion":"48213977",
    "creationTimestamp":"2026-12-11T06:12:40Z",
    "labels":{"app.kubernetes.io/name":"web","app.kubernetes.io/part-of":"shop","pod-template-hash":"5d8f9c7b6"},
    "annotations":{"kubectl.kubernetes.io/restartedAt":"2026-12-10T18:00:02Z"},
    "ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web-5d8f9c7b6",
      "uid":"c1a9e0d4-2f3b-4b8e-9d61-0a7e5f3c2b19","controller":true,"blockOwnerDeletion":true}],
    "managedFields":[{"manager":"kube-controller-manager","operation":"Update","apiVersion":"v1",
      "time":"2026-12-11T06:12:40Z","fieldsType":"FieldsV1","fieldsV1":{"f:metadata":{"f:generateName":{}}}}]}}})row";

// Small blocks and mmapped ones in use.
inline std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Row `i` of the real shape, decoded from its own copy of the JSON, which is freed before the
// next: only what the row keeps is left on the heap.
inline watch::Row realPodRowItem(const boost::json::object& real, int i)
{
    boost::json::object json = real;
    auto& meta = json["object"].as_object()["metadata"].as_object();
    const std::string name = "web-5d8f9c7b6-" + std::to_string(100000 + i);
    meta["name"] = name;
    meta["uid"] = "3f0c2b7e-9a1d-4c55-8e0f-" + std::to_string(100000000000 + i);
    json["cells"].as_array()[0] = name;
    json["cells"].as_array()[3] = std::to_string(i % 7) + " (3h ago)";
    boost::json::object page{{"rows", boost::json::array{std::move(json)}}};
    return std::make_shared<const watch::RowItem>(
        *watch::RowItem::from(client::KubeTable::fromJSON(page).rows->front()));
}

} // namespace dorvane::bench
