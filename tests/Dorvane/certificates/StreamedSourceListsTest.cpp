// The source lists read as their bodies arrive give what decoding the whole body's tree gives: the
// same records or the same error, however the body is cut into pieces, on the demo's estate, on odd
// and broken bodies, and on every member of an item given a value of another type.
#include "Dorvane/certificates/ParsedSourceLists.h"
#include "Dorvane/certificates/SourceFetches.h"
#include "Platform/kube/Base64.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Platform/x509/TestCertificates.h"
#include "tests/support/TestApiServer.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace dorvane::certificates {
namespace {

using x509::testing::TestCertificate;

// A list's records, or the description of its error.
template <typename List>
struct Outcome {
    // Set when decoding succeeded, and empty when it threw. Comparison looks at this as well as at
    // the text, so a failure whose message is empty still differs from a success.
    std::optional<List> list;
    std::string error;
};

// Not every list type keeps an `unreadable` member, so the requires test picks that comparison at
// compile time and the lists without one are judged by their items alone. A list that renames the
// member would still compile here, but the comparison would quietly drop out.
template <typename List>
bool sameRecords(const List& a, const List& b)
{
    if constexpr (requires { a.unreadable; })
        if (a.unreadable != b.unreadable)
            return false;
    return a.items == b.items;
}

// Two failures are equal only when their messages match word for word, so the streamed reader must
// fail for the same reason and in the same words. By the time the lists are dereferenced both are
// known to be present or both absent, so testing `a.list` covers `b.list` too.
template <typename List>
bool operator==(const Outcome<List>& a, const Outcome<List>& b)
{
    return a.error == b.error && a.list.has_value() == b.list.has_value() && (!a.list || sameRecords(*a.list, *b.list));
}

// GoogleTest prints this when a comparison fails. Only counts are written, so two outcomes that
// differ inside one record can print alike, as "2 records" against "2 records"; the body streamed
// in by the assertion is what tells them apart.
template <typename List>
std::ostream& operator<<(std::ostream& out, const Outcome<List>& outcome)
{
    if (!outcome.list)
        return out << "error: " << outcome.error;
    out << outcome.list->items.size() << " records";
    if constexpr (requires { outcome.list->unreadable; })
        out << ", " << outcome.list->unreadable.size() << " unreadable";
    return out;
}

// Turns a throw into a value, so that failures can be compared like records. Only exceptions
// derived from std::exception are caught; any other leaves the test. Callers must name List,
// because it can't be deduced from a lambda through std::function.
template <typename List>
Outcome<List> outcomeOf(const std::function<List()>& decode)
{
    try {
        return {decode(), ""};
    } catch (const std::exception& error) {
        return {std::nullopt, error.what()};
    }
}

// The reference: the whole body parsed into a tree, decoded by the list's mirror, read item by item.
template <typename List, typename Mirror>
Outcome<List> treeDecoded(std::string_view body)
{
    return outcomeOf<List>([&] {
        List list;
        // One cache serves all the items of a body, so the reference decoding also covers
        // certificates that repeat within it, as the twin items of the type test do.
        CertificateParseCache parsed;
        const auto mirror = Mirror::fromJSON(client::json::parseDocument(body));
        // A body without "items" gives an empty list here and not an error, so the streamed reader
        // must do the same.
        if (mirror.items)
            for (const auto& item : *mirror.items)
                list.add(item, parsed);
        return list;
    });
}

// The body handed over in the pieces that end at `cuts`, and the rest.
template <typename List>
Outcome<List> streamed(std::string_view body, const std::vector<std::size_t>& cuts)
{
    // The cuts must ascend and stay within the body. With the body "abcd" and cuts {1, 3} the
    // reader is given "a", "bc" and "d". A cut past the end would make substr throw, and that
    // would be recorded as though the reader had failed.
    return outcomeOf<List>([&] {
        typename List::BodyReader reader;
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            reader.write(body.substr(at, cut - at));
            at = cut;
        }
        // This piece is empty when the last cut is the end of the body, so the reader is also
        // tried with a write of no bytes.
        reader.write(body.substr(at));
        // An error may come out of any write or only here, once the reader knows that nothing
        // follows. Both happen inside outcomeOf, so the caller sees no difference.
        return reader.finish();
    });
}

// `piece` must be at least 1, since with 0 the loop below would not advance. Ten bytes in pieces
// of 4 are cut at 4 and 8, giving 4, 4 and 2 bytes; in pieces of 5 there is one cut, because 10 is
// not below 10. An empty body has no cuts and is written once, empty.
template <typename List>
Outcome<List> streamedInPiecesOf(std::string_view body, std::size_t piece)
{
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece; at < body.size(); at += piece)
        cuts.push_back(at);
    return streamed<List>(body, cuts);
}

// Every list the scan reads, with its mirror.
using Lists = std::tuple<std::pair<ParsedSecretList, TLSSecretList>, std::pair<ParsedCRList, CertCRList>,
                         std::pair<ParsedValidatingList, WebhookConfigList>, std::pair<ParsedMutatingList, WebhookConfigList>,
                         std::pair<ParsedAPIServiceList, APIServiceList>, std::pair<ParsedCRDList, CRDList>,
                         std::pair<ParsedPodList, CertPodList>, std::pair<ParsedServiceList, CertServiceList>>;

// The tuple's pairs are default-constructed merely to carry their types: a check takes the list
// from first_type and its mirror from second_type. The fold calls the check for one pair after the
// other, so a list added to the tuple is covered by every test that comes through here.
template <typename Check>
void forEveryList(Check check)
{
    std::apply([&](auto... lists) { (check(lists), ...); }, Lists{});
}

// The body cut once at every place, then in single bytes, against the tree.
template <typename List, typename Mirror>
void expectStreamedAsTree(std::string_view body)
{
    const auto tree = treeDecoded<List, Mirror>(body);
    // Both ends are included, so "{}" is cut at 0, 1 and 2, the outer two giving an empty first or
    // last piece. The whole body is read once per cut, so the cost grows with the square of its
    // length. ASSERT leaves only this function, and the caller goes on with the next body.
    for (std::size_t cut = 0; cut <= body.size(); ++cut)
        ASSERT_EQ(streamed<List>(body, {cut}), tree) << "cut at " << cut << " of " << body;
    // Single bytes break inside every escape, number, literal and multibyte character of the body
    // at once, where one cut breaks at most one of them.
    EXPECT_EQ(streamedInPiecesOf<List>(body, 1), tree) << body;
}

std::string b64(const std::string& text) { return kube::encodeBase64(text); }

TEST(StreamedSourceLists, OddAndBrokenBodiesGiveTheTreesRecordsOrError)
{
    // The two depths lie on either side of 1000 levels. Inside an item, the 990 arrays stand
    // within an object, an array and another object, which makes 993; the 1001 arrays pass 1000 by
    // themselves. Both are put under a member that is not read, because skipped values have to
    // count towards the depth as the tree's do.
    const std::string deep = std::string(990, '[') + std::string(990, ']');
    const std::string tooDeep = std::string(1001, '[') + std::string(1001, ']');
    // No expected result is written beside a body, since the tree's outcome is the expectation.
    // Each body goes to all the lists, so a shape that is wrong for one may be an unread member
    // for another. Keep new bodies short, as each is read again for every place it can be cut.
    const std::vector<std::string> bodies{
        "", " ", "{", "[", "null", "42", "\"text\"", "[]", "[{}]", "{}", " {} \n", "{} x", "{}{}", "{}]",
        R"({"items":null})", R"({"items":{}})", R"({"items":"x"})", R"({"items":4.5})", R"({"items":true})",
        R"({"items":[]})", R"({"items":[null]})", R"({"items":[42]})", R"({"items":[[]]})", R"({"items":[{}]})",
        R"({"items":[{},7,{}]})", R"({"items":[{"metadata":42},{"metadata":"x"}]})",
        // Bad JSON after a failing item is still bad JSON.
        R"({"items":[{"metadata":42},)", R"({"items":[{"metadata":42}])", R"({"items":[{"metadata":42}]} x)",
        // The last of two "items" counts.
        R"({"items":[{"metadata":42}],"items":[]})", R"({"items":[],"items":{}})", R"({"items":{},"items":null})",
        R"({"it\u0065ms":[{"metadata":{"name":"a","namespace":"n"}}],"kind":"List"})",
        // Escapes in keys and texts, a key given twice (the last counts), unread members of any shape.
        R"({"items":[{"metadata":{"na\u006de":"w\"e\\b\/","name":"last","namespace":"n\u00e9\ud83d\ude00"},
            "status":{"conditions":[{"type":"Ready","status":"True"}],"nested":{"a":[1,2,{"b":null}]}}}]})",
        R"({"items":[{"metadata":{"name":"a","namespace":"n","labels":{"app":"web","tier":"x\ty"},
            "annotations":{"secret.reloader.stakater.com/reload":"1"}},
            "spec":{"selector":{"app":"web"},"ports":[{"port":443},{"port":8443.0,"protocol":"TCP"},{"port":1e400}],
                    "volumes":[{"name":"v","secret":{"secretName":"web-tls"}}],
                    "containers":[{"volumeMounts":[{"name":"v","subPath":"tls.crt"}]}]}}]})",
        R"({"items":[{"metadata":{"name":"a","namespace":"n"},"unread":)" + deep + "}]}",
        R"({"items":[{"metadata":{"name":"a","namespace":"n"},"unread":)" + tooDeep + "}]}",
        R"({"items":[{"metadata":{"name":"a","namespace":"n"}}],"unread":)" + tooDeep + "}",
        "{\"items\":[{\"metadata\":{\"name\":\"\xff\xfe\",\"namespace\":\"n\"}}]}",
        R"({"items":[{"metadata":{"name":"a","namespace":"n"}} /* a comment */]})",
        R"({"items":[{"metadata":{"name":"a","namespace":"n"},"data":{"tls.crt":"abc","tls.key":{"not":"read"}}}]})",
        R"({"items":[{"metadata":{"name":"a","namespace":"n"},"data":{"tls.crt":null}}]})",
    };
    for (const auto& body : bodies)
        forEveryList([&](auto lists) {
            using List = typename decltype(lists)::first_type;
            using Mirror = typename decltype(lists)::second_type;
            // `lists` is taken by value, so decltype gives the plain pair type. A reference
            // parameter would make the two aliases above fail to compile.
            expectStreamedAsTree<List, Mirror>(body);
        });
}

// Each value of `document` in turn given as each of `replacements`: the bodies that makes.
std::vector<std::string> everyValueReplaced(boost::json::value document)
{
    // For many values one of these has the type already there, as "text" in place of a name, so
    // the bodies mix valid items with invalid ones.
    const std::vector<boost::json::value> replacements{42, "text", boost::json::object(), boost::json::array(), nullptr,
                                                       true, -1.5};
    std::vector<std::string> bodies;
    // The walk edits `document` in place, which is why it was taken by value, and it is a
    // std::function so that it can call itself. {"a":[1]} holds three values, the root, the array
    // and the number, so with seven replacements it gives 21 bodies.
    std::function<void(boost::json::value&)> walk = [&](boost::json::value& value) {
        // A full copy is needed, because the first assignment destroys everything beneath this
        // value.
        const boost::json::value kept = value;
        for (const auto& replacement : replacements) {
            value = replacement;
            // The whole document is serialized and not just the value, so each body is complete
            // and differs from the original in one place.
            bodies.push_back(boost::json::serialize(document));
        }
        // Restored before the walk goes deeper. Otherwise the last replacement, a number, would
        // hide the children, and they would never be visited.
        value = kept;
        if (value.is_object())
            for (auto& member : value.get_object())
                walk(member.value());
        if (value.is_array())
            for (auto& element : value.get_array())
                walk(element);
    };
    // The root comes first, so the first bodies are a bare 42, "text", {} and so on, with no list
    // around them.
    walk(document);
    return bodies;
}

TEST(StreamedSourceLists, AnyMemberOfAnItemGivenAnotherTypeReadsAsInTheTree)
{
    // The CA is made first because the leaf is made with a pointer to it. The Secret below joins
    // both PEM texts, so its tls.crt holds a chain of two certificates.
    const auto ca = TestCertificate::make({.commonName = "CA", .isAuthority = true});
    const auto leaf = TestCertificate::make({.commonName = "web", .dnsNames = {"web.shop.svc"}, .serial = 2}, &ca);
    const std::string bundle = b64(ca.certPem());
    const std::string clientConfig =
        R"({"caBundle":")" + bundle + R"(","service":{"namespace":"shop","name":"web","port":8443},"url":"https://x"})";
    const std::string meta = R"({"name":"web","namespace":"shop","labels":{"app":"web"},
        "annotations":{"cert-manager.io/inject-ca-from":"shop/web","reloader.stakater.com/auto":"true"},"uid":"u"})";
    // The same item is put in twice, so each altered item has an intact twin, once after it and
    // once before it. That shows whether a failing item is treated alike in either position. The
    // item text must be valid JSON, or boost's parse throws before anything is compared.
    auto check = [&]<typename List, typename Mirror>(const std::string& item) {
        const auto document = boost::json::parse(R"({"kind":"List","items":[)" + item + "," + item + "]}");
        const auto whole = treeDecoded<List, Mirror>(boost::json::serialize(document));
        // Guards the comparisons below: if the sample item could not be read at all, both sides
        // might give the same error for every body and the test would pass without proving
        // anything.
        ASSERT_TRUE(whole.list && whole.list->items.size() == 2) << whole.error << item;
        for (const auto& body : everyValueReplaced(document))
            ASSERT_EQ((streamedInPiecesOf<List>(body, 7)), (treeDecoded<List, Mirror>(body))) << body;
    };
    // The template arguments appear in no parameter, so they can't be deduced, and the lambda's
    // call operator has to be named to pass them.
    check.operator()<ParsedSecretList, TLSSecretList>(R"({"metadata":)" + meta + R"(,"type":"kubernetes.io/tls",
        "data":{"tls.crt":")" + b64(leaf.certPem() + ca.certPem()) + R"(","tls.key":")" + b64(leaf.keyPem()) + R"("}})");
    check.operator()<ParsedCRList, CertCRList>(R"({"metadata":)" + meta + R"(,"spec":{"secretName":"web-tls",
        "dnsNames":["web.shop.svc"],"issuerRef":{"name":"ca","kind":"Issuer"}},"status":{"conditions":[
        {"type":"Ready","status":"True","message":"up to date","reason":"Ready"}],"notBefore":"2026-12-01T00:00:00Z",
        "notAfter":"2027-03-01T00:00:00Z","renewalTime":"2027-02-01T00:00:00Z","revision":3}})");
    check.operator()<ParsedValidatingList, WebhookConfigList>(R"({"metadata":)" + meta + R"(,"webhooks":[
        {"name":"a.example.com","clientConfig":)" + clientConfig + R"(,"rules":[{"operations":["CREATE"]}]}]})");
    check.operator()<ParsedAPIServiceList, APIServiceList>(R"({"metadata":)" + meta + R"(,"spec":{"service":
        {"namespace":"shop","name":"web","port":443},"caBundle":")" + bundle + R"(","insecureSkipTLSVerify":false,
        "group":"metrics.k8s.io"}})");
    check.operator()<ParsedCRDList, CRDList>(R"({"metadata":)" + meta + R"(,"spec":{"group":"example.com",
        "conversion":{"strategy":"Webhook","webhook":{"clientConfig":)" + clientConfig + R"(,
        "conversionReviewVersions":["v1"]}},"versions":[{"name":"v1","schema":{"openAPIV3Schema":{"type":"object"}}}]}})");
    // This pod names Secrets in both ways a volume can, by secret.secretName and by a projected
    // source's secret.name, with a configMap source beside the latter. Its mounts cover a whole
    // volume, a subPath and an init container, so the replacements reach each of those branches.
    check.operator()<ParsedPodList, CertPodList>(R"({"metadata":)" + meta + R"(,"spec":{"volumes":[
        {"name":"direct","secret":{"secretName":"web-tls","defaultMode":420}},
        {"name":"bundle","projected":{"sources":[{"configMap":{"name":"c"}},{"secret":{"name":"ca-tls"}}]}}],
        "containers":[{"name":"web","image":"x","volumeMounts":[{"name":"direct","mountPath":"/tls"},
        {"name":"bundle","subPath":"ca.crt"}]}],"initContainers":[{"volumeMounts":[{"name":"direct"}]}]},
        "status":{"startTime":"2026-12-10T08:00:00Z","phase":"Running"}})");
    check.operator()<ParsedServiceList, CertServiceList>(R"({"metadata":)" + meta + R"(,"spec":{"selector":{"app":"web"},
        "ports":[{"name":"https","port":443,"protocol":"TCP","targetPort":8443}],"type":"ClusterIP"}})");
}

// Thousands of items, each built and freed in turn, read as the tree reads them.
TEST(StreamedSourceLists, ALongListReadsAsInTheTree)
{
    std::string body = R"({"kind":"PodList","items":[)";
    // The comma goes before every item but the first. The Secret names run from s-0 to s-6 and
    // repeat, so pod-7 refers to s-0 again.
    for (int i = 0; i < 3000; ++i)
        body += std::string(i ? "," : "") + R"({"metadata":{"name":"pod-)" + std::to_string(i) +
                R"(","namespace":"n","labels":{"app":"web"}},"spec":{"volumes":[{"name":"v","secret":{"secretName":"s-)" +
                std::to_string(i % 7) + R"("}}],"containers":[{"name":"c","volumeMounts":[{"name":"v","mountPath":"/tls"}]}]},
                "status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}})";
    body += "]}";
    const auto tree = treeDecoded<ParsedPodList, CertPodList>(body);
    // The tree's success and its count are checked on their own, so that two equal errors or two
    // short lists can't pass as agreement.
    ASSERT_TRUE(tree.list) << tree.error;
    EXPECT_EQ(tree.list->items.size(), 3000u);
    // The body is several hundred kilobytes long, so even pieces of 65536 bytes divide it many
    // times, and the cuts fall wherever they happen to in an item.
    EXPECT_EQ(streamedInPiecesOf<ParsedPodList>(body, 65536), tree);
}

// The demo's sources, fetched through the client (which hands the body over as it arrives) and
// whole, give the same records; so do the whole bodies in pieces of any size.
TEST(StreamedSourceLists, TheDemoEstateReadsAsInTheTree)
{
    kubetest::TestApiServer server({.scenario = "demo"});
    client::DynamicClient client(clienttest::tokenConfig(server));
    // The body is fetched twice, once whole through get and once decoded on arrival through
    // getDecoded, with the same path and query. The demo's answers must therefore not change
    // between the two requests.
    auto compare = [&]<typename List, typename Mirror>(const char* path, client::Query query = {}) {
        const auto body = clienttest::run(client.get(path, query));
        const auto tree = (treeDecoded<List, Mirror>(body));
        ASSERT_TRUE(tree.list) << path << ": " << tree.error;
        // Two empty lists would be equal and show nothing, so each path has to return at least one
        // record.
        EXPECT_FALSE(tree.list->items.empty()) << path;
        // The fetch runs inside outcomeOf, so a throw shows up as an unequal outcome with its
        // message instead of ending the test.
        const auto fetched = outcomeOf<List>([&] { return clienttest::run(client.getDecoded<List>(path, query)); });
        EXPECT_EQ(fetched, tree) << path;
        for (const std::size_t piece : {1, 5, 4096})
            EXPECT_EQ(streamedInPiecesOf<List>(body, piece), tree) << path << " in pieces of " << piece;
    };
    compare.operator()<ParsedSecretList, TLSSecretList>(paths::secrets, {{"fieldSelector", "type=kubernetes.io/tls"}});
    compare.operator()<ParsedCRList, CertCRList>(paths::certificates);
    compare.operator()<ParsedValidatingList, WebhookConfigList>(paths::validatingWebhooks);
    compare.operator()<ParsedMutatingList, WebhookConfigList>(paths::mutatingWebhooks);
    compare.operator()<ParsedAPIServiceList, APIServiceList>(paths::apiServices);
    compare.operator()<ParsedCRDList, CRDList>(paths::crds);
    compare.operator()<ParsedPodList, CertPodList>(paths::pods);
    compare.operator()<ParsedServiceList, CertServiceList>(paths::services);
    client.shutdown();
}

// A body the client reads in pieces fails as the whole body does: a transport failure before bad
// JSON, a cap, a gzip body read the same.
TEST(StreamedSourceLists, AFetchFailsAsTheWholeBodysFetchDoes)
{
    kubetest::TestApiServer server({.scenario = "demo"});
    // It has two faults: `volumes` is a number, which fails the item, and the text stops after a
    // comma, which is bad JSON. A reader that reported the item's error as soon as it met it would
    // differ from the tree, which parses everything first.
    const std::string broken = R"({"items":[{"metadata":{"name":"a","namespace":"n"},"spec":{"volumes":7}},)";
    const std::string good = R"({"items":[{"metadata":{"name":"a","namespace":"n"},"spec":{"volumes":[
        {"name":"v","secret":{"secretName":"s"}}],"containers":[{"volumeMounts":[{"name":"v"}]}]}}]})";
    // The status is 200, so the client takes the body for a successful answer and the failure has
    // to come from reading it.
    auto fault = [](std::string body) {
        kubetest::Fault fault;
        fault.scope = kubetest::FaultScope::list;
        fault.status = 200;
        fault.body = std::move(body);
        return fault;
    };
    std::vector<std::pair<std::string, kubetest::Fault>> cases;
    cases.emplace_back("bad JSON after a bad item", fault(broken));
    cases.emplace_back("a wrong type", fault(R"({"items":[{"metadata":{"name":7}}]})"));
    cases.emplace_back("gzip", fault(good));
    // This changes the case added last, so it must directly follow its emplace_back; the same
    // holds for the drop below.
    cases.back().second.gzip = true;
    // The text before the spaces is under 100 bytes, so a drop after 1000 falls among the spaces.
    // By then the failing item has been read, but the bracket that makes the JSON bad has not
    // arrived, and the transport failure is what must be reported.
    cases.emplace_back("dropped inside bad JSON", fault(broken + std::string(1500, ' ') + "]}"));
    cases.back().second.dropAfterBytes = 1000;
    // The list itself is complete in under 200 bytes and only the trailing spaces pass the cap.
    // Having all the records already must not let the fetch succeed.
    cases.emplace_back("over the cap", fault(good + std::string(3000, ' ')));
    auto limits = client::TransportLimits::standard();
    // All the cases share this client, so a body not meant to meet the cap has to stay below 2048
    // bytes. The longest of those is the dropped one, at about 1600.
    limits.readBytes = 2048;
    client::DynamicClient client(clienttest::tokenConfig(server), limits);
    for (const auto& [name, served] : cases) {
        server.setFault(paths::pods, served);
        // The whole body fetched, then decoded as a tree.
        std::optional<ParsedPodList> tree;
        // Stays as it is when both the fetch and the decoding succeed, and is then the text
        // expected from failureOf for the streamed fetch.
        std::string treeFailure = "no error";
        try {
            // A decoding error does not throw here, because treeDecoded keeps it as text. It gets
            // the "other: " prefix so that it reads as failureOf words such an error. What reaches
            // the catch is a failure of the fetch.
            auto decoded = treeDecoded<ParsedPodList, CertPodList>(clienttest::run(client.get(paths::pods)));
            tree = std::move(decoded.list);
            if (!tree)
                treeFailure = "other: " + decoded.error;
        } catch (...) {
            // The path is fetched again to have the failure in failureOf's words, which relies on
            // the fault being served for each request and not just the first.
            treeFailure = clienttest::failureOf(client.get(paths::pods));
        }
        EXPECT_EQ(clienttest::failureOf(client.getDecoded<ParsedPodList>(paths::pods)), treeFailure) << name;
        if (tree) {
            EXPECT_EQ(tree->items.size(), 1u) << name;
            // Fetched once more for its records, because failureOf gave back only a text.
            EXPECT_EQ(clienttest::run(client.getDecoded<ParsedPodList>(paths::pods)).items, tree->items) << name;
        }
    }
    client.shutdown();
}

} // namespace
} // namespace dorvane::certificates
