#include "Dorvane/yaml/ui/MetadataEditorButton.h"
#include "Dorvane/yaml/ui/MetadataEditorForm.h"

#include "Dorvane/session/AccessReviewCache.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/yaml/ui/YAMLEditingBench.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace dorvane;
using namespace dorvane::test;
using dorvane::editing::MetadataEditorModel;
using dorvane::editing::ui::MetadataEditorButton;
using dorvane::editing::ui::MetadataEditorForm;
using List = MetadataEditorModel::List;

namespace {

class MetadataEditorTest : public YAMLEditingBench {
protected:
    void buildToolbar()
    {
        window = std::make_unique<QWidget>();
        applyAppearance(window.get(), Appearance::light);
        auto* row = new QHBoxLayout(window.get());
        button = new MetadataEditorButton(session, deployments(), std::string("shop"), "web",
                                          {{"app", "web"}, {"tier", "front"}}, {{"old", "yes"}, {"team", "b"}},
                                          window.get());
        row->addStretch(1);
        row->addWidget(button);
        window->resize(520, 48);
        window->show();
    }

    MetadataEditorForm* openForm()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return button->form();
    }

    static const MetadataEditorForm::RowWidgets* rowFor(MetadataEditorForm* form, List which, const std::string& key)
    {
        for (const auto& row : form->rows(which)) {
            if ((row.keyLabel && row.keyLabel->text().toStdString() == key) ||
                (row.keyField && row.keyField->text().toStdString() == key))
                return &row;
        }
        return nullptr;
    }

    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    static void addRow(MetadataEditorForm* form, List which, const QString& key, const QString& value)
    {
        QTest::mouseClick(form->addButton(which), Qt::LeftButton);
        const auto& row = form->rows(which).back();
        type(row.keyField, key);
        type(form->rows(which).back().valueField, value);
    }

    std::unique_ptr<QWidget> window;
    MetadataEditorButton* button = nullptr;
};

} // namespace

TEST_F(MetadataEditorTest, AddsChangesAndRemovesThroughOneMergePatchAndKeepsOthersChanges)
{
    connect();
    buildToolbar();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Edit labels and annotations");
    MetadataEditorForm* form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->commandText(), "No changes yet");
    EXPECT_FALSE(form->saveButton()->isEnabled());

    // Someone else labels the object while the editor is open: that label must survive.
    ASSERT_TRUE(server.modify(deploymentKey(), [](boost::json::object& o) {
        o["metadata"].as_object()["labels"].as_object()["added-later"] = "x";
    }));

    type(rowFor(form, List::labels, "app")->valueField, "api");
    QTest::mouseClick(rowFor(form, List::labels, "tier")->action, Qt::LeftButton);
    addRow(form, List::labels, "zone", "a");
    type(rowFor(form, List::annotations, "team")->valueField, "it's mine");
    QTest::mouseClick(rowFor(form, List::annotations, "old")->action, Qt::LeftButton);
    addRow(form, List::annotations, "note", "hi");
    EXPECT_EQ(rowFor(form, List::labels, "tier")->action->toolTip(), "Keep");
    EXPECT_FALSE(rowFor(form, List::labels, "tier")->valueField->isEnabled());
    EXPECT_EQ(form->commandText().toStdString(),
              "kubectl patch deployment/web -n shop --type merge -p "
              "'{\"metadata\":{\"annotations\":{\"note\":\"hi\",\"old\":null,\"team\":\"it'\\''s mine\"},"
              "\"labels\":{\"app\":\"api\",\"tier\":null,\"zone\":\"a\"}}}'");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    saveScreenshot(form->window(), QStringLiteral("yaml"), QStringLiteral("labels-editor"));

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !button->isFormShown(); }));
    const auto patches = requestsOf("PATCH", deploymentPath);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].headers.at("content-type"), "application/merge-patch+json");
    EXPECT_EQ(boost::json::parse(jsonAt(deploymentKey(), {"metadata", "labels"})),
              boost::json::parse(R"({"added-later":"x","app":"api","zone":"a"})"));
    // The Deployment controller's revision is its own, beside what the form wrote.
    EXPECT_EQ(boost::json::parse(jsonAt(deploymentKey(), {"metadata", "annotations"})),
              boost::json::parse(R"({"note":"hi","team":"it's mine","deployment.kubernetes.io/revision":"1"})"));

    // The real kubectl shows the result.
    const std::string yaml = kubectl("get deployment web -n shop -o yaml");
    for (const char* line : {"    added-later: x\n", "    app: api\n", "    zone: a\n", "    note: hi\n",
                             "    team: it's mine\n"})
        EXPECT_NE(yaml.find(line), std::string::npos) << line << yaml;
    EXPECT_EQ(yaml.find("tier: front"), std::string::npos);
    EXPECT_EQ(yaml.find("old: \"yes\""), std::string::npos);
}

TEST_F(MetadataEditorTest, ReturnSavesAndEscapeClosesWithoutSaving)
{
    connect();
    buildToolbar();
    MetadataEditorForm* form = openForm();
    ASSERT_TRUE(form);
    QLineEdit* value = rowFor(form, List::labels, "app")->valueField;
    type(value, "api");
    QTest::keyClick(value, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !button->isFormShown(); }));
    EXPECT_TRUE(requestsOf("PATCH", deploymentPath).empty());

    form = openForm();
    ASSERT_TRUE(form);
    value = rowFor(form, List::labels, "app")->valueField;
    type(value, "api");
    pump(50);
    EXPECT_EQ(dorvane::test::widgetsPastEdges(form->window()), std::vector<std::string>{}) << "typing leaves the form whole";
    QTest::keyClick(value, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !button->isFormShown(); }));
    EXPECT_EQ(requestsOf("PATCH", deploymentPath).size(), 1u);
    EXPECT_EQ(boost::json::parse(jsonAt(deploymentKey(), {"metadata", "labels"})),
              boost::json::parse(R"({"app":"api","tier":"front"})"));
}

TEST_F(MetadataEditorTest, WarningsKeepTheFormOpenAndFailuresKeepTheEdits)
{
    connect();
    buildToolbar();
    MetadataEditorForm* form = openForm();
    ASSERT_TRUE(form);
    kubetest::Fault refusal = kubetest::Fault::withStatus(
        422, R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"metadata.labels: Invalid value","code":422})");
    refusal.method = "PATCH";
    refusal.times = 1;
    server.setFault(deploymentPath, refusal);
    addRow(form, List::labels, "bad key!", "v");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !form->failureText().isEmpty(); }));
    EXPECT_TRUE(form->failureText().startsWith("Save failed: HTTP 422: ")) << form->failureText().toStdString();
    EXPECT_TRUE(button->isFormShown());
    EXPECT_EQ(form->rows(List::labels).back().keyField->text(), "bad key!");
    saveScreenshot(form->window(), QStringLiteral("yaml"), QStringLiteral("labels-editor-failed"));

    server.setGlobalWarning(std::string("metadata.labels: deprecated label"));
    type(form->rows(List::labels).back().keyField, "good");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form->showsWarnings(); }));
    EXPECT_TRUE(button->isFormShown());
    EXPECT_TRUE(form->failureText().isEmpty());
    EXPECT_EQ(jsonAt(deploymentKey(), {"metadata", "labels", "good"}), "\"v\"");
    saveScreenshot(form->window(), QStringLiteral("yaml"), QStringLiteral("labels-editor-warning"));
    server.setGlobalWarning(std::nullopt);

    // A nudge stamps the poke annotation; with the key emptied it is off.
    QTest::mouseClick(form->nudgeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !requestsOf("PATCH", deploymentPath).empty() &&
                                       requestsOf("PATCH", deploymentPath).back().body.find("poke") != std::string::npos; }));
    const std::string body = requestsOf("PATCH", deploymentPath).back().body;
    EXPECT_EQ(body.find("\"labels\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"cleanup.dorvane.dev/poke\":\"nudge-"), std::string::npos) << body;
    type(form->pokeKeyField(), "");
    form->pokeKeyField()->clear();
    Q_EMIT form->pokeKeyField()->textEdited(QString());
    EXPECT_FALSE(form->nudgeButton()->isEnabled());
}

TEST_F(MetadataEditorTest, ANameThatIsNotOnePathSegmentIsRefusedBeforeAnyRequest)
{
    connect();
    struct Case {
        std::optional<std::string> namespaceName;
        std::string name;
        std::string shownPath;
    };
    const Case cases[] = {
        {"shop", "a/b", "/apis/apps/v1/namespaces/shop/deployments/a/b"},
        {"shop", "..", "/apis/apps/v1/namespaces/shop/deployments/.."},
        {"..", "web", "/apis/apps/v1/namespaces/../deployments/web"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownPath);
        MetadataEditorModel model(session, deployments(), c.namespaceName, c.name, {{"app", "web"}}, {});
        model.setKey(model.addEntry(List::labels), "zone");
        model.save();
        ASSERT_TRUE(waitUntil([&] { return !model.outcome().isInFlight(); }));
        EXPECT_EQ(model.outcome(), writes::WriteOutcome::failed("Could not build request URL for " + c.shownPath));
        EXPECT_TRUE(model.hasChanges());
    }
    for (const auto& request : server.requests())
        EXPECT_NE(request.method, "PATCH") << request.path;
}

TEST_F(MetadataEditorTest, ADenialDisablesTheButtonAndSaysWhy)
{
    connect();
    buildToolbar();
    ResourceRule readOnly;
    readOnly.verbs = {"get", "list"};
    readOnly.apiGroups = std::vector<std::string>{"apps"};
    readOnly.resources = std::vector<std::string>{"deployments"};
    session->access().setRulesByNamespace({{"shop", {readOnly}}});
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Your role can't patch deployments in shop");
    saveScreenshot(window.get(), QStringLiteral("yaml"), QStringLiteral("labels-button-denied"));
}

TEST_F(MetadataEditorTest, ASecretsCopyOfItsDataIsNeverShownYetCanBeRemoved)
{
    connect();
    window = std::make_unique<QWidget>();
    applyAppearance(window.get(), Appearance::light);
    auto* row = new QHBoxLayout(window.get());
    button = new MetadataEditorButton(session, secrets(), std::string("shop"), "db", {},
                                      {{"kubectl.kubernetes.io/last-applied-configuration", secretLastApplied},
                                       {"team", "b"}},
                                      window.get());
    row->addWidget(button);
    window->show();
    MetadataEditorForm* form = openForm();
    ASSERT_TRUE(form);

    QLineEdit* copy = rowFor(form, List::annotations, "kubectl.kubernetes.io/last-applied-configuration")->valueField;
    EXPECT_EQ(copy->text(), "(hidden: holds a copy of the Secret's data)");
    EXPECT_TRUE(copy->isReadOnly());
    EXPECT_EQ(rowFor(form, List::annotations, "team")->valueField->text(), "b");
    saveScreenshot(form->window(), QStringLiteral("yaml"), QStringLiteral("labels-editor-secret"));

    QTest::mouseClick(rowFor(form, List::annotations, "kubectl.kubernetes.io/last-applied-configuration")->action,
                      Qt::LeftButton);
    EXPECT_EQ(form->commandText().toStdString(),
              "kubectl patch secret/db -n shop --type merge -p "
              "'{\"metadata\":{\"annotations\":{\"kubectl.kubernetes.io/last-applied-configuration\":null}}}'");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !button->isFormShown(); }));
    EXPECT_EQ(jsonAt(secretKey(), {"metadata", "annotations"}), "<missing>") << "the copy went";
    EXPECT_EQ(jsonAt(secretKey(), {"data", "password"}), "\"c2VjcmV0\"");
}
