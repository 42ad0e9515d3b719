#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/yaml/YAMLTabModel.h"
#include "Dorvane/yaml/ui/MetadataEditorButton.h"
#include "Dorvane/yaml/ui/YAMLTabView.h"

#include "tests/Dorvane/details/ui/DetailViewTestSupport.h"
#include "tests/Dorvane/yaml/ui/YAMLEditingBench.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dorvane;
using dorvane::details::GenericDetailModel;
using dorvane::details::ui::GenericDetailView;
using dorvane::editing::ui::MetadataEditorButton;
using dorvane::editing::ui::YAMLTabView;

namespace {

class YAMLInInspectorTest : public test::YAMLEditingBench {
protected:
    ~YAMLInInspectorTest() override { view.reset(); }

    void open()
    {
        auto kind = session->kind("deployments.apps");
        ASSERT_TRUE(kind.has_value());
        view = std::make_unique<GenericDetailView>(
            session, storedTab,
            GenericDetailModel::Shown{*kind, details::testing::rowOf(*server.object(deploymentKey())), std::nullopt});
        test::applyAppearance(view.get(), test::Appearance::light);
        view->resize(560, 720);
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return view->model().loaded() != nullptr; }));
    }

    int tabIndex(const QString& name) const
    {
        for (int i = 0; i < view->tabBar()->count(); ++i) {
            if (view->tabBar()->tabText(i) == name)
                return i;
        }
        return -1;
    }

    void clickTab(const QString& name)
    {
        QTabBar* bar = view->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabIndex(name)).center());
    }

    static void answerNextQuestion(const QString& button)
    {
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == button)
                    candidate->click();
            }
        });
    }

    std::shared_ptr<std::string> storedTab = std::make_shared<std::string>("Overview");
    std::unique_ptr<GenericDetailView> view;
};

} // namespace

TEST_F(YAMLInInspectorTest, TheInspectorHostsTheYAMLTabAndTheLabelsButton)
{
    connect();
    open();
    auto* button = view->findChild<MetadataEditorButton*>();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisibleTo(view.get()));
    EXPECT_EQ(button->text(), "Edit labels");

    clickTab("YAML");
    auto* yaml = qobject_cast<YAMLTabView*>(view->tabContent());
    ASSERT_TRUE(yaml);
    EXPECT_TRUE(yaml->textView()->toPlainText().contains("replicas: 2"));
    details::testing::saveScreenshot(view.get(), "yaml-tab");

    // A new version of the object reaches the open tab.
    ASSERT_TRUE(server.modify(deploymentKey(), [](boost::json::object& o) { o["spec"].as_object()["replicas"] = 4; }));
    view->showObject(GenericDetailModel::Shown{view->kind(), details::testing::rowOf(*server.object(deploymentKey())),
                                               std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return yaml->textView()->toPlainText().contains("replicas: 4"); }));

    // Leaving the tab with an unsaved edit asks first.
    QTest::mouseClick(yaml->editButton(), Qt::LeftButton);
    yaml->editor()->setPlainText(yaml->editor()->toPlainText().replace("replicas: 4", "replicas: 7"));
    answerNextQuestion("Keep Editing");
    clickTab("Events");
    EXPECT_EQ(view->tabContent(), yaml);
    EXPECT_EQ(view->tabBar()->tabText(view->tabBar()->currentIndex()), "YAML");
    answerNextQuestion("Discard Edit");
    clickTab("Events");
    EXPECT_NE(view->tabContent(), yaml);
    EXPECT_EQ(view->tabBar()->tabText(view->tabBar()->currentIndex()), "Events");
}
