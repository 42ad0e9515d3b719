#include "Dorvane/yaml/ui/YAMLTabView.h"

#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/yaml/YAMLTabModel.h"
#include "Dorvane/yaml/ui/YAMLConflictView.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/yaml/ui/YAMLEditingBench.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace dorvane;
using namespace dorvane::test;
using dorvane::editing::ui::YAMLConflictView;
using dorvane::editing::ui::YAMLTabView;

namespace {

class YAMLTabViewTest : public YAMLEditingBench {
protected:
    void open(const client::ResourceKind& kind, const kubetest::ObjectKey& key)
    {
        Loaded loaded = load(key);
        view = std::make_unique<YAMLTabView>(session, kind, rowOf(*server.object(key)), loaded.object, loaded.raw,
                                             std::nullopt);
        applyAppearance(view.get(), Appearance::light);
        view->resize(720, 560);
        view->show();
    }

    void edit(const std::string& from, const std::string& to)
    {
        QTest::mouseClick(view->editButton(), Qt::LeftButton);
        ASSERT_TRUE(view->editor()->isVisible());
        QString text = view->editor()->toPlainText();
        ASSERT_TRUE(text.contains(QString::fromStdString(from))) << text.toStdString();
        text.replace(QString::fromStdString(from), QString::fromStdString(to));
        view->editor()->setPlainText(text);
    }

    void screenshot(QWidget* widget, const QString& name) { saveScreenshot(widget, QStringLiteral("yaml"), name); }

    std::unique_ptr<YAMLTabView> view;
};

} // namespace

TEST_F(YAMLTabViewTest, EditsTheReplicaCountAndAppliesItKeepingEveryIntegerExact)
{
    connect();
    open(deployments(), deploymentKey());
    const QString shown = view->textView()->toPlainText();
    EXPECT_TRUE(shown.startsWith("apiVersion: apps/v1\nkind: Deployment\nmetadata:\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("runAsUser: 9007199254740993"));
    EXPECT_TRUE(shown.contains("fsGroup: 1000000000000000"));
    EXPECT_FALSE(shown.contains("managedFields"));
    screenshot(view.get(), "reading");

    edit("replicas: 2", "replicas: 5");
    EXPECT_TRUE(view->hasUnsavedDraft());
    EXPECT_TRUE(view->saveButton()->isVisible());
    EXPECT_FALSE(view->editButton()->isVisible());
    screenshot(view.get(), "editing");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->model().editing(); }));

    EXPECT_EQ(jsonAt(deploymentKey(), {"spec", "replicas"}), "5");
    EXPECT_EQ(jsonAt(deploymentKey(), {"spec", "template", "spec", "securityContext"}),
              R"({"fsGroup":1000000000000000,"runAsUser":9007199254740993})");
    const auto puts = requestsOf("PUT", deploymentPath);
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].headers.at("content-type"), "application/yaml");
    EXPECT_EQ(puts[0].headers.at("accept"), "application/json");
    EXPECT_TRUE(puts[0].rawQuery.empty());
    EXPECT_FALSE(view->saveErrorText().size());
    EXPECT_TRUE(view->textView()->isVisible());
    // kubectl reads the same object back.
    EXPECT_NE(kubectl("get deployment web -n shop -o jsonpath={.spec.replicas}").find("5"), std::string::npos);
}

TEST_F(YAMLTabViewTest, ANameThatIsNotOnePathSegmentIsRefusedBeforeAnyRequest)
{
    connect();
    const Loaded loaded = load(deploymentKey());
    for (const char* name : {"a/b", ".."}) {
        SCOPED_TRACE(name);
        watch::RowItem row = rowOf(*server.object(deploymentKey()));
        row.name = name;
        view = std::make_unique<YAMLTabView>(session, deployments(), row, loaded.object, loaded.raw, std::nullopt);
        view->show();
        edit("replicas: 2", "replicas: 5");
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !view->model().saving(); }));
        EXPECT_EQ(view->saveErrorText().toStdString(),
                  std::string("Could not save: Could not build request URL for /apis/apps/v1/namespaces/shop/deployments/") +
                      name);
        EXPECT_TRUE(view->model().editing());
    }
    for (const auto& request : server.requests())
        EXPECT_NE(request.method, "PUT") << request.path;
    EXPECT_EQ(jsonAt(deploymentKey(), {"spec", "replicas"}), "2");
}

TEST_F(YAMLTabViewTest, AConcurrentChangeOpensTheConflictAndTheDraftIsReappliedOntoTheLiveVersion)
{
    connect();
    open(deployments(), deploymentKey());
    edit("replicas: 2", "replicas: 5");
    const std::string draft = view->model().draft();
    // Someone else scales the Deployment meanwhile.
    ASSERT_TRUE(server.modify(deploymentKey(), [](boost::json::object& o) { o["spec"].as_object()["replicas"] = 3; }));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() != nullptr; }));
    YAMLConflictView* conflict = view->conflictView();
    ASSERT_TRUE(waitUntil([&] { return !conflict->lines().empty(); }));
    EXPECT_EQ(view->model().conflict()->draftYAML, draft);
    EXPECT_EQ(view->model().draft(), draft);
    EXPECT_FALSE(view->model().conflict()->liveRV.empty());
    // The live side has replicas 3 and its own version; the draft 5 and the old version.
    EXPECT_EQ(conflict->countsText(), "2 added lines, 2 removed lines");
    const auto changed = std::count_if(conflict->lines().begin(), conflict->lines().end(), [](const auto& line) {
        return line.row.left == "  replicas: 3" && line.row.right == "  replicas: 5";
    });
    EXPECT_EQ(changed, 1);
    conflict->window()->resize(1000, 620);
    EXPECT_FALSE(conflict->isCompact());
    screenshot(conflict->window(), "conflict-side-by-side");
    conflict->window()->resize(640, 560);
    EXPECT_TRUE(waitUntil([&] { return conflict->isCompact(); }));
    screenshot(conflict->window(), "conflict-unified");

    // The object changes once more before the re-apply: a new conflict, with a new sheet.
    const std::string firstId = view->model().conflict()->id;
    ASSERT_TRUE(server.modify(deploymentKey(), [](boost::json::object& o) {
        o["metadata"].as_object()["labels"].as_object()["rollout"] = "2";
    }));
    QTest::mouseClick(conflict->reapplyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->model().conflict() && view->model().conflict()->id != firstId; }));
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() && !view->conflictView()->lines().empty(); }));
    EXPECT_NE(view->conflictView(), conflict);

    QTest::mouseClick(view->conflictView()->reapplyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->model().editing(); }));
    EXPECT_FALSE(view->model().conflict());
    EXPECT_EQ(view->conflictView(), nullptr);
    EXPECT_EQ(jsonAt(deploymentKey(), {"spec", "replicas"}), "5");
    EXPECT_EQ(requestsOf("PUT", deploymentPath).size(), 3u);
}

TEST_F(YAMLTabViewTest, ConflictSheetActionsAndRefusals)
{
    connect();
    open(deployments(), deploymentKey());
    edit("replicas: 2", "replicas: 4");
    ASSERT_TRUE(server.modify(deploymentKey(), [](boost::json::object& o) { o["spec"].as_object()["replicas"] = 3; }));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() != nullptr; }));
    // Keep editing (Escape) closes the sheet and keeps the draft.
    QTest::keyClick(view->conflictView()->keepEditingButton(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() == nullptr; }));
    EXPECT_TRUE(view->model().editing());
    EXPECT_TRUE(view->editor()->toPlainText().contains("replicas: 4"));

    // A draft the re-apply refuses closes the sheet and says why under the editor.
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() != nullptr; }));
    view->model().keepEditing();
    view->editor()->setPlainText(view->editor()->toPlainText() + "---\nkind: Second\n");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() != nullptr; }));
    QTest::mouseClick(view->conflictView()->reapplyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() == nullptr; }));
    EXPECT_EQ(view->saveErrorText(), "Could not save: Re-apply requires exactly one YAML object.");
    screenshot(view.get(), "reapply-refused");

    // A refusal that is not a conflict shows the server's status and text.
    kubetest::Fault refusal = kubetest::Fault::withStatus(
        422, R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"spec.replicas: Invalid value","code":422})");
    refusal.method = "PUT";
    server.setFault(deploymentPath, refusal);
    QApplication::setActiveWindow(view.get());
    view->editor()->setFocus();
    QTest::keyClick(view->editor(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !view->model().saving() && view->saveErrorText().contains("422"); }));
    EXPECT_TRUE(view->saveErrorText().startsWith("Could not save: HTTP 422: ")) << view->saveErrorText().toStdString();
    EXPECT_TRUE(view->model().editing());

    // Discard from a new conflict drops the draft.
    server.clearFaults();
    view->editor()->setPlainText(view->editor()->toPlainText().replace("---\nkind: Second\n", ""));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->conflictView() != nullptr; }));
    QTest::mouseClick(view->conflictView()->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->model().editing(); }));
    EXPECT_FALSE(view->hasUnsavedDraft());
    EXPECT_EQ(jsonAt(deploymentKey(), {"spec", "replicas"}), "3");
}

TEST_F(YAMLTabViewTest, ASecretsValuesStayMaskedAndTheMaskIsNeverSent)
{
    connect();
    open(secrets(), secretKey());
    EXPECT_TRUE(view->revealButton()->isVisible());
    EXPECT_TRUE(view->textView()->toPlainText().contains("password: <hidden>"));
    EXPECT_FALSE(view->textView()->toPlainText().contains("c2VjcmV0"));
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_FALSE(QApplication::clipboard()->text().contains("c2VjcmV0"));
    screenshot(view.get(), "secret-masked");
    QTest::mouseClick(view->revealButton(), Qt::LeftButton);
    EXPECT_TRUE(view->textView()->toPlainText().contains("password: c2VjcmV0"));
    QTest::mouseClick(view->revealButton(), Qt::LeftButton);

    // Edited while masked: a label added, the value left alone.
    edit("  name: db\n", "  labels:\n    tier: back\n  name: db\n");
    EXPECT_TRUE(view->editor()->toPlainText().contains("<hidden>"));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->model().editing(); }));
    EXPECT_EQ(view->saveErrorText(), "");
    EXPECT_EQ(jsonAt(secretKey(), {"data"}), R"({"password":"c2VjcmV0"})");
    EXPECT_EQ(jsonAt(secretKey(), {"metadata", "labels"}), R"({"tier":"back"})");
    // The last-applied annotation, shown masked, is saved as it was loaded.
    EXPECT_EQ(jsonAt(secretKey(), {"metadata", "annotations"}),
              boost::json::serialize(boost::json::object{{"kubectl.kubernetes.io/last-applied-configuration", secretLastApplied}}));
    const auto puts = requestsOf("PUT", "/api/v1/namespaces/shop/secrets/db");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].body.find("<hidden>"), std::string::npos) << puts[0].body;

    // The saved object, loaded again, is masked again.
    const Loaded saved = load(secretKey());
    view->model().setLoaded(saved.object, saved.raw, std::nullopt);
    EXPECT_TRUE(view->textView()->toPlainText().contains("<hidden>"));
    EXPECT_FALSE(view->textView()->toPlainText().contains("c2VjcmV0"));
}

TEST_F(YAMLTabViewTest, ShowsTheLoadStateAndTheManagedFieldsOnRequest)
{
    connect();
    const auto object = *server.object(deploymentKey());
    view = std::make_unique<YAMLTabView>(session, deployments(), rowOf(object), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(view->textView()->toPlainText(), QStringLiteral("Loading\u2026"));
    EXPECT_FALSE(view->editButton()->isEnabled());
    view->setLoaded(std::nullopt, std::nullopt, "HTTP 403: forbidden");
    EXPECT_EQ(view->textView()->toPlainText(), "HTTP 403: forbidden");
    view->setLoaded(std::nullopt, std::string("{\"a\":\"caf\xC3\"}"), std::nullopt);
    EXPECT_EQ(view->textView()->toPlainText(), QStringLiteral("{\"a\":\"caf\uFFFD\"}"));

    Loaded loaded = load(deploymentKey());
    view->setLoaded(loaded.object, loaded.raw, std::nullopt);
    EXPECT_TRUE(view->editButton()->isEnabled());
    const bool hasManagedFields = loaded.raw.find("managedFields") != std::string::npos;
    view->managedFieldsBox()->setChecked(true);
    EXPECT_EQ(view->textView()->toPlainText().contains("managedFields:"), hasManagedFields);
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), view->textView()->toPlainText());
    // Edit starts from the text without managed fields whatever the box says.
    QTest::mouseClick(view->editButton(), Qt::LeftButton);
    EXPECT_FALSE(view->editor()->toPlainText().contains("managedFields"));
    EXPECT_FALSE(view->hasUnsavedDraft());
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view->model().editing());
}

TEST_F(YAMLTabViewTest, LeavingAnUnsavedDraftAsksFirst)
{
    connect();
    QWidget window;
    auto* tabs = new QVBoxLayout(&window);
    Loaded loaded = load(deploymentKey());
    auto* tab = new YAMLTabView(session, deployments(), rowOf(*server.object(deploymentKey())), loaded.object,
                                loaded.raw, std::nullopt, &window);
    tabs->addWidget(tab);
    window.show();
    EXPECT_TRUE(YAMLTabView::confirmLeaving(&window)); // nothing edited: no question

    QTest::mouseClick(tab->editButton(), Qt::LeftButton);
    EXPECT_TRUE(YAMLTabView::confirmLeaving(&window)); // the editor open, nothing changed yet
    tab->editor()->setPlainText(tab->editor()->toPlainText().replace("replicas: 2", "replicas: 9"));

    // Answers the question the next time it is asked, and says what it read.
    auto answer = [](const QString& button, QString* question) {
        QTimer::singleShot(0, [button, question] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            *question = box->text();
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == button)
                    candidate->click();
            }
        });
    };
    QString question;
    answer("Keep Editing", &question);
    EXPECT_FALSE(YAMLTabView::confirmLeaving(&window));
    EXPECT_EQ(question, "Discard the unsaved YAML edit?");
    EXPECT_TRUE(tab->model().editing());
    answer("Discard Edit", &question);
    EXPECT_TRUE(YAMLTabView::confirmLeaving(&window));
}

TEST(YAMLConflictViewTest, ALongDifferenceBuildsItsRowsAsTheyScrollIntoViewAndANarrowFooterStacks)
{
    std::string live, draft;
    for (int i = 0; i < 450; ++i) {
        live += "key" + std::to_string(i) + ": live\n";
        draft += "key" + std::to_string(i) + ": draft\n";
    }
    uiApplication();
    YAMLConflictView view(live, draft, {});
    view.resize(1000, 620);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.lines().empty(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(view.builtLineCount(), YAMLConflictView::rowBatch) << "only what the first screens need";
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    for (int step = 0; step < 20 && view.builtLineCount() < view.lines().size(); ++step) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        waitUntil([] { return false; }, 20);
    }
    EXPECT_EQ(view.builtLineCount(), view.lines().size()) << "scrolling to the end builds the rest";
    EXPECT_FALSE(view.isFooterStacked());

    view.resize(380, 620);
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(view.isFooterStacked());
    for (QPushButton* button : {view.discardButton(), view.keepEditingButton(), view.reapplyButton()})
        EXPECT_TRUE(view.rect().contains(button->geometry())) << button->text().toStdString();
    saveScreenshot(&view, QStringLiteral("yaml"), QStringLiteral("conflict-narrow"));
}
