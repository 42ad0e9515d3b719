#include "Dorvane/workspaces/WorkspacesFileFormat.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::workspaces;

TEST(WorkspacesFileFormat, ReadsValuesAsWrittenAndFillsWhatIsAbsent)
{
    const auto read = decodeWorkspaces(R"([
        {"name": "only a name"},
        {"id": "0e5a0000-0000-4000-8000-0000000000aa", "name": "", "context": "", "presentation": null,
         "panes": [{"kindID": "", "title": "", "namespace": null, "labelSelector": "a=b&c", "later": 1}],
         "futureKey": true}
    ])");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "only a name");
    EXPECT_FALSE(read[0].context);
    EXPECT_TRUE(read[0].panes.empty());
    EXPECT_FALSE(read[0].presentation);
    EXPECT_EQ(workspaceIDText(read[1].id), "0E5A0000-0000-4000-8000-0000000000AA");
    EXPECT_EQ(read[1].context, std::optional<std::string>(""));
    ASSERT_EQ(read[1].panes.size(), 1u);
    EXPECT_EQ(read[1].panes[0].kindID, "");
    EXPECT_EQ(read[1].panes[0].title, std::optional<std::string>(""));
    EXPECT_FALSE(read[1].panes[0].namespaceName);
    EXPECT_EQ(read[1].panes[0].labelSelector, std::optional<std::string>("a=b&c"));
    EXPECT_TRUE(decodeWorkspaces("[]").empty());
    EXPECT_NE(decodeWorkspaces(R"([{"name":"x"}])")[0].id, decodeWorkspaces(R"([{"name":"x"}])")[0].id)
        << "a missing id is drawn afresh at each read";
}

TEST(WorkspacesFileFormat, OneBadValueAnywhereFailsTheWholeDocument)
{
    const char* documents[] = {
        R"({"name": "not an array"})",
        R"([1])",
        R"([{"id": "0E5A0000-0000-4000-8000-000000000001"}])",
        R"([{"name": 3}])",
        R"([{"name": "a", "presentation": "yes"}])",
        R"([{"name": "a", "panes": {}}])",
        R"([{"name": "a", "id": "{0E5A0000-0000-4000-8000-000000000001}"}])",
        R"([{"name": "a", "id": "0E5A00000000-4000-8000-0000-00000001"}])",
        R"([{"name": "good"}, {"name": "b", "panes": [{"kindID": "pods"}, {"title": "no kind"}]}])",
        R"([{"name": "a", "panes": [{"kindID": "pods", "namespace": 7}]}])",
        R"([{"name": "a"})",
    };
    for (const char* document : documents)
        EXPECT_THROW(decodeWorkspaces(document), WorkspacesFormatError) << document;
}

TEST(WorkspacesFileFormat, WritesSortedKeysUpperCaseIdsAndLeavesAbsentValuesOut)
{
    Workspace workspace;
    workspace.id = *parseWorkspaceID("0e5a0000-0000-4000-8000-000000000001");
    workspace.name = "Overview";
    WorkspacePane pane;
    pane.id = *parseWorkspaceID("11111111-2222-4333-8444-555555555555");
    pane.kindID = "pods";
    pane.title = "Pods";
    workspace.panes.push_back(pane);
    Workspace empty;
    empty.id = *parseWorkspaceID("0E5A0000-0000-4000-8000-000000000002");
    empty.name = "x";
    empty.context = "";
    const std::string text = encodeWorkspaces({workspace, empty});
    EXPECT_EQ(text, R"([
  {
    "id" : "0E5A0000-0000-4000-8000-000000000001",
    "name" : "Overview",
    "panes" : [
      {
        "id" : "11111111-2222-4333-8444-555555555555",
        "kindID" : "pods",
        "title" : "Pods"
      }
    ],
    "presentation" : false
  },
  {
    "context" : "",
    "id" : "0E5A0000-0000-4000-8000-000000000002",
    "name" : "x",
    "panes" : [],
    "presentation" : false
  }
]
)");
    EXPECT_EQ(decodeWorkspaces(text), (std::vector<Workspace>{workspace, empty}));
}

TEST(WorkspacesRecords, EqualityAndHashFollowEveryFieldInOrder)
{
    Workspace a;
    a.name = "a";
    WorkspacePane first;
    first.kindID = "pods";
    WorkspacePane second;
    second.kindID = "services";
    a.panes = {first, second};
    Workspace b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    std::swap(b.panes[0], b.panes[1]);
    EXPECT_NE(a, b) << "pane order counts";
    b = a;
    b.panes[0].title = "";
    EXPECT_NE(a, b) << "an empty title is not an absent one";
    EXPECT_NE(a.hash(), b.hash());
}

} // namespace
