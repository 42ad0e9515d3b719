// The one-pass Table page decoder against the tree decoder: the same rows from recorded documents,
// and for bad or unusual pages either the same rows or the tree decoder's own error.
#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/JSONDecoding.h"
#include "Dorvane/watch/RowPage.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace dorvane::watch;
using dorvane::client::DecodingError;
using dorvane::kube::testing::fixtureBody;
using dorvane::kube::testing::fixtureText;

namespace {

// Compares field by field, so that a failure names the field, the row and the case in `what`. The
// fatal check on the row count comes before the loop because the loop indexes both pages by the
// tree's count; it leaves this helper only, and the calling test goes on.
void expectSamePage(const RowPage& streamed, const RowPage& tree, const std::string& what)
{
    EXPECT_EQ(streamed.columns, tree.columns) << what;
    EXPECT_EQ(streamed.resourceVersion, tree.resourceVersion) << what;
    EXPECT_EQ(streamed.continueToken, tree.continueToken) << what;
    ASSERT_EQ(streamed.rows.size(), tree.rows.size()) << what;
    for (std::size_t i = 0; i < tree.rows.size(); ++i) {
        const RowItem& a = *streamed.rows[i];
        const RowItem& b = *tree.rows[i];
        EXPECT_EQ(a.id, b.id) << what << " row " << i;
        EXPECT_EQ(a.name, b.name) << what << " row " << i;
        EXPECT_EQ(a.namespaceName, b.namespaceName) << what << " row " << i;
        EXPECT_EQ(a.composedName, b.composedName) << what << " row " << i;
        EXPECT_EQ(a.composedNamespace, b.composedNamespace) << what << " row " << i;
        EXPECT_EQ(a.cells, b.cells) << what << " row " << i;
        EXPECT_EQ(a.created, b.created) << what << " row " << i;
        EXPECT_EQ(a.deletionRequested, b.deletionRequested) << what << " row " << i;
        EXPECT_EQ(a.metadata, b.metadata) << what << " row " << i;
    }
}

// The reference for every comparison here: the body is first parsed into a whole JSON document,
// then read as a page. Bad JSON and a wrong shape both surface as DecodingError, which the table
// of bad pages relies on.
RowPage treeDecoded(const std::string& body)
{
    return RowPage::fromJSON(dorvane::client::json::parseDocument(body));
}

// The body handed to a reader in pieces of `size` bytes, as a response arrives.
RowPage readInPieces(const std::string& body, std::size_t size)
{
    RowPage::BodyReader reader;
    // `substr` shortens the last piece to what is left: ten bytes in sevens are written as seven
    // and three. With `npos` as the size the first piece is the whole body, and `at` then becomes
    // `npos`, which ends the loop after one write.
    for (std::size_t at = 0; at < body.size(); at += size)
        reader.write(body.substr(at, size));
    // The end of the body is known only here, so a body that stops early, such as one cut inside
    // `cells`, can be told from one still arriving. The error may come from `write` or from here;
    // callers treat both alike.
    return reader.finish();
}

// Piece sizes that cut keys, strings, escapes and numbers everywhere, and the whole body at once.
constexpr std::size_t pieceSizes[] = {1, 2, 7, 64, 4096, std::string::npos};

// The metadata of every recorded object: list items, a single object and watch events' objects.
std::vector<boost::json::value> recordedMetadata()
{
    // Copies the metadata out of the parsed documents, since those are locals that go when this
    // function returns. `at` throws if a recording lacks the expected key, so a changed fixture
    // fails the test instead of thinning out the rows.
    std::vector<boost::json::value> out;
    const auto list = boost::json::parse(fixtureBody("http/golden-list-response.http"));
    for (const auto& item : list.at("items").as_array())
        out.push_back(item.at("metadata"));
    out.push_back(boost::json::parse(fixtureBody("http/golden-get-response.http")).at("metadata"));
    const auto events = boost::json::parse(fixtureText("watch/golden-watch-decoded.json"));
    for (const auto& event : events.as_array())
        out.push_back(event.at("object").at("metadata"));
    return out;
}

// A Table of `columns` (as the server lists them for one resource) with a row per recorded object
// and rows that vary the shapes of cells and metadata the decoder must carry.
std::string recordedTable(const boost::json::value& columns, const std::vector<boost::json::value>& metadata)
{
    // The number of cells follows the column definitions, so each row with cells built by
    // `cellsOf` has the width its resource's columns announce.
    const std::size_t width = columns.as_array().size();
    boost::json::array rows;
    auto cellsOf = [&](std::size_t row) {
        // Strings, whole numbers of each range, fractions, booleans, null and nested values.
        static const boost::json::value shapes[] = {
            "text",   std::int64_t(-7), std::uint64_t(18446744073709551615ull), 2.5, true, nullptr,
            boost::json::parse(R"({"b":[1,{"c":null}],"a":"x\"y"})"), boost::json::parse(R"([])"),
            "caf\u00e9 \\ \"quoted\""};
        // Starts one shape further on for each row, so every shape comes up in different columns.
        // With nine shapes and three columns, row 0 holds the text, -7 and the largest unsigned
        // number, while row 7 holds the empty array, the accented text and, wrapping round, the
        // plain text again.
        boost::json::array cells;
        for (std::size_t c = 0; c < width; ++c)
            cells.push_back(shapes[(row + c) % std::size(shapes)]);
        return cells;
    };
    for (std::size_t i = 0; i < metadata.size(); ++i)
        rows.push_back({{"cells", cellsOf(i)},
                        {"object", {{"kind", "PartialObjectMetadata"}, {"apiVersion", "meta.k8s.io/v1"}, {"metadata", metadata[i]}}}});
    // One object with the metadata that recordings may lack. The name mixes an `e` followed by a
    // combining accent with a precomposed `é`, so the composed name is compared on text where the
    // two forms differ. The empty UID makes the id fall back to namespace and name, and one
    // timestamp has a fraction of a second.
    boost::json::object full = boost::json::parse(R"({
        "name":"e\u0301t\u00e9-0","generateName":"e\u0301t\u00e9-","namespace":"caf\u00e9","uid":"",
        "resourceVersion":"9","generation":4,"creationTimestamp":"2024-09-18T14:06:40Z",
        "deletionTimestamp":"2024-09-18T15:06:40.5Z","deletionGracePeriodSeconds":30,
        "labels":{"app":"web","pod-template-hash":"7d4b9c8f5"},"annotations":{"note":"a\nb"},
        "ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web","uid":"r1",
                            "controller":true,"blockOwnerDeletion":null}],
        "finalizers":["x/y"],
        "managedFields":[{"manager":"kubectl","fieldsV1":{"f:metadata":{"f:labels":{}}}}]})")
                                     .as_object();
    // The only one of the four rows added after the recorded ones that yields a row, which is the
    // `+ 1` in the expected count.
    rows.push_back({{"cells", cellsOf(1)}, {"object", {{"metadata", full}}}});
    rows.push_back(boost::json::object{{"cells", cellsOf(2)}}); // no object: skipped
    rows.push_back({{"cells", cellsOf(3)}, {"object", {{"metadata", {{"namespace", "x"}}}}}}); // no name: skipped
    // An object that is explicitly null is skipped like an absent one, and the empty `cells` array
    // is still valid although the table has columns.
    rows.push_back({{"cells", boost::json::array()}, {"object", nullptr}});
    boost::json::object table{{"kind", "Table"},
                              {"apiVersion", "meta.k8s.io/v1"},
                              {"metadata", {{"resourceVersion", "4711"}, {"continue", "eyJ2IjoibWV0YS5rOHMuaW8vdjEifQ"}}},
                              {"columnDefinitions", columns},
                              {"rows", rows}};
    return boost::json::serialize(table);
}

} // namespace

TEST(RowPageDecoding, RecordedTablesDecodeInOnePassToTheTreeDecodersRows)
{
    // Read once and reused for each resource: the rows' metadata stays the same while the columns,
    // and with them the number of cells, change.
    const auto metadata = recordedMetadata();
    // Keeps the comparison from passing on next to nothing if the recordings were emptied; the
    // check on `resources` below does the same for the loop.
    ASSERT_GE(metadata.size(), 3u);
    const auto resources = boost::json::parse(fixtureText("table/printer-columns.json")).as_object();
    ASSERT_FALSE(resources.empty());
    for (const auto& [resource, columns] : resources) {
        const std::string body = recordedTable(columns, metadata);
        const auto streamed = RowPage::streamed(body);
        // The one-pass decoder has to manage these tables by itself. An empty result would mean
        // that it left the page to the tree decoder, and the dereference below needs a value.
        ASSERT_TRUE(streamed.has_value()) << resource;
        const RowPage tree = treeDecoded(body);
        // The recorded objects with a name, and the full row.
        const auto named = std::count_if(metadata.begin(), metadata.end(),
                                         [](const auto& meta) { return meta.as_object().contains("name"); });
        // Checked against a count taken from the input, because comparing the two decoders alone
        // would not notice if both dropped the same rows.
        EXPECT_EQ(tree.rows.size(), std::size_t(named) + 1) << resource;
        expectSamePage(*streamed, tree, std::string(resource));
        for (std::size_t size : pieceSizes)
            expectSamePage(readInPieces(body, size), tree, std::string(resource) + " in pieces of " + std::to_string(size));
    }
}

// Each page either decodes in one pass to the tree decoder's page, or is left to the tree decoder
// (`streams` false), so that bad input fails with the tree decoder's own message and path.
TEST(RowPageDecoding, BadAndUnusualPagesGiveTheTreeDecodersRowsOrError)
{
    // `streams` and `error` are independent: a page can be left to the tree decoder and still
    // decode, as the pages with a repeated key do with `streams` false and an empty error.
    struct Case {
        const char* body;
        bool streams;
        // The path is empty for faults of the document as a whole, so those texts begin with a
        // colon, as in `: Expected an object but found an array`.
        const char* error; // "path: description" of the tree decoder's failure; empty when it decodes
    };
    // Some pairs mark a boundary. A whole number written as `3.0` is accepted for `generation`,
    // while `1.5` for `priority` is refused. A null `rows` reads as no rows, but a null inside
    // `rows` is an error. `cells` is checked even in a row without an object, which would
    // otherwise be skipped.
    const Case cases[] = {
        {R"({})", true, ""},
        {R"({"rows":null,"columnDefinitions":null,"metadata":null})", true, ""},
        {R"({"metadata":{"resourceVersion":null,"continue":""},"rows":[]})", true, ""},
        {R"({"rows":[{"cells":[],"object":{"metadata":null}}]})", true, ""},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"name":"a","uid":""}}}]})", true, ""},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"name":"a\u0000\ud83d\ude00"}}}]})", true, ""},
        {R"({"rows":[{"cells":[{"k":{"deep":[[[]]]}}],"object":{"metadata":{"name":"a"}}}]})", true, ""},
        {R"({"rows":[{"cells":[2.0e2],"object":{"metadata":{"name":"a","generation":3.0}}}]})", true, ""},
        {R"({"columnDefinitions":[{"name":"A","type":"string","priority":null,"format":null}]})", true, ""},
        {R"({"rows":[{"object":{"metadata":{"name":"a"}}}]})", false, "rows[0]: No value associated with key \"cells\""},
        {R"({"rows":[{"cells":null}]})", false, "rows[0].cells: Expected a value but found null"},
        {R"({"rows":[{"cells":"x"}]})", false, "rows[0].cells: Expected an array but found a string"},
        {R"({"rows":[null]})", false, "rows[0]: Expected an object but found null"},
        {R"({"rows":{}})", false, "rows: Expected an array but found an object"},
        {R"([])", false, ": Expected an object but found an array"},
        {R"({"rows":[{"cells":[1)", false, ": The given data was not valid JSON: incomplete JSON"},
        {R"({} x)", false, ": The given data was not valid JSON: extra data"},
        {R"({"columnDefinitions":[{"name":"A"}]})", false, "columnDefinitions[0]: No value associated with key \"type\""},
        {R"({"columnDefinitions":[{"name":null,"type":"string"}]})", false,
         "columnDefinitions[0].name: Expected a string but found null"},
        {R"({"columnDefinitions":[{"name":"A","type":"string","priority":1.5}]})", false,
         "columnDefinitions[0].priority: Number does not fit a 64-bit integer"},
        {R"({"metadata":{"resourceVersion":7}})", false, "metadata.resourceVersion: Expected a string but found a number"},
        {R"({"rows":[{"cells":[],"object":{"kind":1}}]})", false, "rows[0].object.kind: Expected a string but found a number"},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"name":"a"}}},{"cells":[],"object":{"metadata":{"creationTimestamp":"yesterday"}}}]})",
         false, "rows[1].object.metadata.creationTimestamp: Expected ISO8601 date, got yesterday"},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"generation":"3"}}}]})", false,
         "rows[0].object.metadata.generation: Expected an integer but found a string"},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"generation":18446744073709551615}}}]})", false,
         "rows[0].object.metadata.generation: Number does not fit a 64-bit integer"},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"labels":{"a":null}}}}]})", false,
         "rows[0].object.metadata.labels.a: Expected a string but found null"},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"labels":[]}}}]})", false,
         "rows[0].object.metadata.labels: Expected an object but found an array"},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"finalizers":[1]}}}]})", false,
         "rows[0].object.metadata.finalizers[0]: Expected a string but found a number"},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"ownerReferences":[{"apiVersion":"v1","kind":"K","name":"n"}]}}}]})",
         false, "rows[0].object.metadata.ownerReferences[0]: No value associated with key \"uid\""},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"ownerReferences":[{"apiVersion":"v1","kind":"K","name":"n","uid":"u","controller":"yes"}]}}}]})",
         false, "rows[0].object.metadata.ownerReferences[0].controller: Expected a boolean but found a string"},
        // A key given twice is the tree decoder's to settle.
        {R"({"rows":[{"cells":[],"object":{"metadata":{"name":"a","name":"b"}}}]})", false, ""},
        {R"({"rows":[{"cells":[{"k":1,"k":2}],"object":{"metadata":{"name":"a"}}}]})", false, ""},
        {R"({"rows":[{"cells":[],"object":{"metadata":{"name":"a","labels":{"k":"1","k":"2"}}}}]})", false, ""},
    };
    // Nested deeper than the parser's bound, in a cell: refused by both, with the parser's message.
    const std::string deep = R"({"rows":[{"cells":[)" + std::string(1000, '[') + std::string(1000, ']') + "]}]}";
    // Escaped texts longer than the parser's buffer, which reach the decoder in several parts.
    std::string escaped;
    // Each round adds eight characters of JSON that decode to two, `a` and a quote. The 3000
    // rounds make 24,000 characters in the body and 6,000 in the decoded text.
    for (int i = 0; i < 3000; ++i)
        escaped += "\\u0061\\\"";
    // The long text stands in four places, a cell, the name, an annotation's key and its value,
    // because keys and values each have to be joined from their parts.
    const std::string longTexts = R"({"rows":[{"cells":[")" + escaped + R"("],"object":{"metadata":{"name":")" + escaped +
                                  R"(","annotations":{")" + escaped + R"(":")" + escaped + R"("}}}}]})";
    // The cases hold plain pointers, so `deep` and `longTexts` are declared before this vector and
    // must stay unchanged while it is in use.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({deep.c_str(), false, ": The given data was not valid JSON: too deep"});
    all.push_back({longTexts.c_str(), true, ""});
    // White space after the document, and a second document after it, however the pieces cut them.
    all.push_back({"{\"rows\":[]} \n\t ", true, ""});
    // The second document is valid by itself, so a reader that started afresh after the first
    // closing brace would accept it. It has to be reported as extra data even when a piece ends
    // exactly between the two.
    all.push_back({R"({"rows":[]}{"rows":[]})", false, ": The given data was not valid JSON: extra data"});
    for (const auto& c : all) {
        const std::string body = c.body;
        const auto streamed = RowPage::streamed(body);
        EXPECT_EQ(streamed.has_value(), c.streams) << body;
        std::string error;
        // The tree decoder runs first and decides which branch applies. If it succeeds but
        // `fromBody` or a reader then throws, the catch block records that error, and the
        // comparison with `c.error` at the end fails, so such a difference does not go unnoticed.
        try {
            const RowPage tree = treeDecoded(body);
            if (streamed)
                expectSamePage(*streamed, tree, body);
            // `fromBody` has to give a page even where `streamed` gave none, so for a repeated key
            // this line checks the outcome after the one-pass decoder has declined.
            expectSamePage(RowPage::fromBody(body), tree, body);
            for (std::size_t size : pieceSizes)
                expectSamePage(readInPieces(body, size), tree, body + " in pieces of " + std::to_string(size));
        } catch (const DecodingError& e) {
            error = e.path() + ": " + e.debugDescription();
            // Runs another way of decoding the same body and requires the tree decoder's path,
            // text and kind of error. Decoding without an error is a failure as well. An exception
            // of another type is not caught here and fails the test.
            const auto failsAlike = [&](const std::function<RowPage()>& decode, const std::string& how) {
                try {
                    decode();
                    ADD_FAILURE() << "decoded " << how << ": " << body;
                } catch (const DecodingError& again) {
                    EXPECT_EQ(again.path() + ": " + again.debugDescription(), error) << how << ": " << body;
                    EXPECT_EQ(again.kind(), e.kind()) << how << ": " << body;
                }
            };
            failsAlike([&] { return RowPage::fromBody(body); }, "whole");
            for (std::size_t size : pieceSizes)
                failsAlike([&] { return readInPieces(body, size); }, "in pieces of " + std::to_string(size));
        }
        // Stands outside the try block so that it also covers pages that decode: `error` is then
        // still empty and must match an empty expectation.
        EXPECT_EQ(error, c.error) << body;
    }
}

// The strings of one key or value may reach the decoder in parts (around escapes); they join.
TEST(RowPageDecoding, EscapedKeysAndValuesJoinTheirParts)
{
    const std::string body =
        R"({"metadata":{"resourceVersion":"4\u0032"},"rows":[{"c\u0065lls":["\u0041\t\"b\""],)"
        R"("object":{"metadata":{"n\u0061me":"we\u0062-1","namespace":"sh\u006fp","labels":{"\u006b":"v\u0031"}}}}]})";
    const auto streamed = RowPage::streamed(body);
    ASSERT_TRUE(streamed.has_value());
    // Fatal, because the checks below read the first row.
    ASSERT_EQ(streamed->rows.size(), 1u);
    EXPECT_EQ(streamed->resourceVersion, "42");
    EXPECT_EQ(streamed->rows[0]->name, "web-1");
    // There is no UID, so the id is built from namespace and name after both were joined: `sh`,
    // `o`, `p` and `we`, `b`, `-1` give `shop/web-1`.
    EXPECT_EQ(streamed->rows[0]->id, "shop/web-1");
    EXPECT_EQ(streamed->rows[0]->metadata->labels.at("k"), "v1");
    expectSamePage(*streamed, treeDecoded(body), body);
}
