// The stuck-deletion mode of a cluster window, driven offscreen against the demo cluster of the
// test API server: the sweep's rows and summary, the threshold menu, the detail, the nudge, the
// finalizer form at the guarded level, a stale review, and a reconnect.
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/detector/FinalizerStripReview.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/StuckObjectDetailModel.h"
#include "Dorvane/detector/ui/FinalizerStripForm.h"
#include "Dorvane/detector/ui/StuckDeleteDetail.h"
#include "Dorvane/detector/ui/StuckDeleteView.h"
#include "Dorvane/detector/ui/StuckObjectDetailView.h"
#include "Dorvane/yaml/MetadataEditorModel.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace dorvane::shell::testing {
namespace {

using detector::ui::StuckDeleteView;

// Each test opens the window with openDetector and then works through the helpers. These share two
// assumptions: `window` is set, and the list has one row per visible object of the model, in the
// same order.
class StuckDeleteViewTest : public ShellBench {
protected:
    // Null until openDetector sets it. select reads it without a check, so openDetector has to
    // come first in a test.
    ui::ClusterWindow* window = nullptr;

    // Returns null when no window came up, so a test asserts on the result before it touches the
    // pane or `window`.
    StuckDeleteView* openDetector()
    {
        window = openInMode(WindowMode::detector, Qt::Key_4, {1500, 900},
                            [](ui::ClusterWindow& shown) { return shown.detectorView() != nullptr; });
        return window ? window->detectorView() : nullptr;
    }
    std::vector<std::string> shownNames(StuckDeleteView* pane) const
    {
        std::vector<std::string> names;
        for (const auto& object : pane->model().visibleObjects())
            names.push_back(object.name);
        return names;
    }
    // The index in the model's visible objects, used as the row in the list. It is -1 when the
    // name is not shown, which the tests also use to assert that an object is absent.
    int rowOf(StuckDeleteView* pane, const std::string& name) const
    {
        const auto visible = pane->model().visibleObjects();
        for (std::size_t i = 0; i < visible.size(); ++i)
            if (visible[i].name == name)
                return int(i);
        return -1;
    }
    // Waits for the detail to name the wanted object, not just for a detail to exist, since one
    // for an earlier selection may still be in place. The result can be null, so callers assert on
    // it.
    detector::ui::StuckObjectDetailView* select(StuckDeleteView* pane, const std::string& name)
    {
        pane->list()->setCurrentRow(rowOf(pane, name));
        auto* detail = window->detectorDetail();
        runUntil([&] { return detail->objectDetail() && detail->objectDetail()->detail().object()->name == name; }, 5000);
        return detail->objectDetail();
    }
    // `after` is the lastScan read before the sweep was asked for. Both conditions are needed:
    // just after a click the model may not be scanning yet, so "not scanning" alone could pass
    // before the sweep began. The changed time shows that a new sweep has been recorded.
    bool swept(StuckDeleteView* pane, std::optional<kube::Timestamp> after)
    {
        return runUntil([&] { return !pane->model().isScanning() && pane->model().lastScan() != after; }, 20000);
    }
    // The wrapped texts of the form shown with fewer lines than they need at their width.
    static std::vector<std::string> cutTexts(QWidget* form)
    {
        // Lets pending layout events run first, so the heights compared below are the final ones.
        QApplication::processEvents();
        std::vector<std::string> cut;
        // heightForWidth gives the height the wrapped text needs at the label's present width.
        // Labels with a maximum height of their own are passed over, as they may be short on
        // purpose; QWIDGETSIZE_MAX is Qt's value for "no limit".
        for (auto* label : form->findChildren<QLabel*>())
            if (label->isVisibleTo(form) && label->wordWrap() && label->maximumHeight() == QWIDGETSIZE_MAX &&
                label->height() < label->heightForWidth(label->width()))
                cut.push_back(label->text().toStdString());
        return cut;
    }
};

TEST_F(StuckDeleteViewTest, ListsTheDemosStuckObjectsAndFiltersThemByAge)
{
    auto* pane = openDetector();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    // No rescan is clicked here: opening the mode is enough to start the first sweep.
    ASSERT_TRUE(runUntil([&] { return model.hasScanned(); }, 20000));
    // Older than 5 minutes, earliest deletion first.
    const auto names = shownNames(pane);
    EXPECT_EQ(names, (std::vector<std::string>{"nightly-snapshot", "retired", "old-exports", "green",
                                               "report-28391-x7k2p", "scratch-data"}));
    // Ties the widget to the model: rowOf is only right while the list has as many rows as there
    // are visible objects.
    EXPECT_EQ(pane->list()->count(), int(names.size()));
    EXPECT_TRUE(pane->summaryText().startsWith(QString("%1 kinds \u00b7 scanned ").arg(model.kindsScanned())))
        << pane->summaryText().toStdString();
    // Only the two ends of the accessible name are checked, so what stands between them may vary.
    // section(", ", 0, 1) keeps the first two comma-separated parts, here "Pod report-28391-x7k2p"
    // and "in cleanup".
    auto* podRow = pane->list()->itemWidget(pane->list()->item(rowOf(pane, "report-28391-x7k2p")));
    EXPECT_EQ(podRow->accessibleName().section(", ", 0, 1), "Pod report-28391-x7k2p, in cleanup");
    EXPECT_TRUE(podRow->accessibleName().endsWith(
        "1 finalizer, referenced owner missing; controller health unverified"));
    dorvane::test::saveInBothAppearances(window, "detector", "stuck-list");
    EXPECT_EQ(dorvane::test::unreadableGlyphs(window, {pane->rescanButton()}), std::vector<std::string>{});

    // "any": the lock released a moment ago shows too.
    pane->thresholdMenu()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself to stand for the click.
    Q_EMIT pane->thresholdMenu()->activated(0);
    EXPECT_EQ(model.thresholdSeconds(), 0);
    EXPECT_GT(pane->list()->count(), int(names.size()));
    EXPECT_NE(rowOf(pane, "migration-lock"), -1);

    // A denied kind counts as unlistable.
    server.setFault("/api/v1/secrets", kubetest::Fault::withStatus(403, R"({"kind":"Status","code":403})"));
    // Read before the click, so that swept can tell the new sweep from this one. The fault is
    // already set by then and meets the new sweep's requests.
    const auto before = model.lastScan();
    QTest::mouseClick(pane->rescanButton(), Qt::LeftButton);
    // The button is checked only once the sweep is seen to run; straight after the click it might
    // not have started.
    ASSERT_TRUE(runUntil([&] { return model.isScanning(); }, 5000));
    EXPECT_FALSE(pane->rescanButton()->isEnabled()) << "one sweep at a time";
    ASSERT_TRUE(swept(pane, before));
    // The separators on both sides pin the number: "11 unlistable" would not match.
    EXPECT_TRUE(pane->summaryText().contains(QString::fromUtf8(" \u00b7 1 unlistable \u00b7 "))) << pane->summaryText().toStdString();
    EXPECT_TRUE(pane->rescanButton()->isEnabled());
    saveScreenshot(window, "detector-any-threshold-unlistable");
}

// One pod is taken through the whole path: select, nudge, review, strip. The steps build on each
// other, and the last one deletes the pod, so nothing that needs it can follow.
TEST_F(StuckDeleteViewTest, TheDetailNudgesAndTheGuardedFormStripsTheFinalizers)
{
    auto* pane = openDetector();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    ASSERT_TRUE(runUntil([&] { return model.hasScanned(); }, 20000));
    auto* detail = window->detectorDetail();
    EXPECT_TRUE(showsText(detail, "Nothing selected"));

    auto* view = select(pane, "report-28391-x7k2p");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(showsText(view, "batch.kubernetes.io/job-tracking"));
    EXPECT_NE(findByName(view, "Referenced owner Job report-28391, missing; controller health unverified"), nullptr);
    // Having a value means the events were loaded, even if there are none. Only then can the text
    // for an empty list be told from one still loading.
    EXPECT_TRUE(runUntil([&] { return view->detail().events().has_value(); }, 10000));
    EXPECT_TRUE(runUntil(
        [&] { return showsText(view, "No events. They expire after about an hour, so a long-stuck object often has none."); },
        5000));
    EXPECT_TRUE(view->nudgeButton()->toolTip().contains("kubectl annotate pod/report-28391-x7k2p -n cleanup"));
    dorvane::test::saveInBothAppearances(window, "detector", "stuck-detail");
    // The symbols in the buttons' text colours: the red of "Strip finalizers…" too, as its text.
    EXPECT_EQ(dorvane::test::unreadableGlyphs(
                  window, {view->nudgeButton(), findByName<QPushButton>(view, "Open in cluster view")}),
              std::vector<std::string>{});
    // Done in both appearances, because the text colour the icon has to match comes from the
    // palette and may differ between them.
    for (auto appearance : {dorvane::test::Appearance::light, dorvane::test::Appearance::dark}) {
        dorvane::test::applyAppearance(window, appearance);
        const QImage strip = view->stripButton()->icon().pixmap(view->stripButton()->iconSize()).toImage();
        const QColor red = view->stripButton()->palette().color(QPalette::ButtonText);
        // `inked` counts the pixels more than half opaque; fainter ones at the edges are left out,
        // as their colour is less exact. `otherwise` counts those whose channels differ from the
        // text colour by more than 12 in sum: against (200, 40, 40), (204, 44, 44) differs by 12
        // and passes, while (205, 44, 44) differs by 13 and counts.
        int inked = 0;
        int otherwise = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (const QColor pixel = strip.pixelColor(x, y); pixel.alpha() > 128) {
                    ++inked;
                    if (std::abs(pixel.red() - red.red()) + std::abs(pixel.green() - red.green()) +
                            std::abs(pixel.blue() - red.blue()) > 12)
                        ++otherwise;
                }
        // Without this an empty icon would pass, having no pixel of a wrong colour.
        EXPECT_GT(inked, 0) << dorvane::test::appearanceName(appearance);
        EXPECT_EQ(otherwise, 0) << dorvane::test::appearanceName(appearance);
    }
    // The loop ends in the dark appearance; the rest of the test goes on in the light one.
    dorvane::test::applyAppearance(window, dorvane::test::Appearance::light);

    // The nudge annotates the pod and sweeps again.
    auto before = model.lastScan();
    QTest::mouseClick(view->nudgeButton(), Qt::LeftButton);
    ASSERT_TRUE(swept(pane, before));
    // The empty group is the Kubernetes core API, where pods live.
    const kubetest::ObjectKey pod{{"", "pods"}, "cleanup", "report-28391-x7k2p"};
    // Looks at the object on the server, not at the window, so it proves that the annotation was
    // written.
    EXPECT_TRUE(server.object(pod)->at("metadata").at("annotations").as_object().contains(
        editing::MetadataEditorModel::nudgeAnnotationKey));

    // The form: at the guarded level Remove waits for the typed name.
    QTest::mouseClick(view->stripButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return view->stripForm() != nullptr; }, 5000));
    auto* form = view->stripForm();
    EXPECT_FALSE(form->removeButton()->isEnabled());
    // Remove needs three things: the acknowledgement, at least one ticked finalizer and the exact
    // name. They are given one after another, and the button has to stay disabled until the last.
    form->acknowledgement()->setChecked(true);
    ASSERT_EQ(form->finalizerBoxes().size(), 1u);
    form->finalizerBoxes()[0]->setChecked(true);
    EXPECT_EQ(form->removeButton()->text(), "Remove 1 finalizer");
    EXPECT_FALSE(form->removeButton()->isEnabled());
    // One character short of the name, to show that a mere prefix does not enable the button.
    QTest::keyClicks(form->typedNameField(), "report-28391-x7k2");
    EXPECT_FALSE(form->removeButton()->isEnabled());
    QTest::keyClicks(form->typedNameField(), "p");
    EXPECT_TRUE(form->removeButton()->isEnabled());
    EXPECT_TRUE(form->commandLabel()->text().startsWith("kubectl patch pod/report-28391-x7k2p -n cleanup --type json -p '"));
    EXPECT_EQ(cutTexts(form), std::vector<std::string>{});
    dorvane::test::saveScreenshot(form->window(), "detector", "strip-form-guarded");
    // Read again because the nudge's sweep has moved lastScan on; with the old value swept could
    // return before the new sweep ran.
    before = model.lastScan();
    QTest::mouseClick(form->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(swept(pane, before));
    // Kubernetes removes an object already marked for deletion once its finalizer list is empty,
    // so the strip alone makes the pod vanish.
    EXPECT_FALSE(server.object(pod)) << "the last finalizer gone, the pod is deleted";
    EXPECT_EQ(rowOf(pane, "report-28391-x7k2p"), -1);
    EXPECT_TRUE(showsText(detail, "Nothing selected"));
}

TEST_F(StuckDeleteViewTest, AStaleReviewFailsWithTheServersTextAndResetsTheForm)
{
    auto* pane = openDetector();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    ASSERT_TRUE(runUntil([&] { return model.hasScanned(); }, 20000));
    auto* view = select(pane, "scratch-data");
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->stripButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return view->stripForm() != nullptr; }, 5000));
    auto* form = view->stripForm();
    const kubetest::ObjectKey claim{{"", "persistentvolumeclaims"}, "cleanup", "scratch-data"};
    // Has to come after the form is shown, so that the form's review is older than the object. The
    // change touches only labels, yet it is enough to make the strip fail.
    server.modify(claim, [](boost::json::object& o) { o["metadata"].as_object()["labels"] = boost::json::object{{"a", "b"}}; });
    form->acknowledgement()->setChecked(true);
    form->finalizerBoxes()[0]->setChecked(true);
    QTest::keyClicks(form->typedNameField(), "scratch-data");
    QTest::mouseClick(form->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return form->review().phase() == detector::FinalizerStripReview::Phase::failed; }, 10000));
    EXPECT_TRUE(shownTextStartingWith(form, "Strip failed: HTTP 422").size() > 0);
    // Every input is cleared, so a second try needs a new acknowledgement, a new tick and the name
    // typed again.
    EXPECT_FALSE(form->acknowledgement()->isChecked());
    EXPECT_FALSE(form->finalizerBoxes()[0]->isChecked());
    EXPECT_TRUE(form->typedNameField()->text().isEmpty());
    EXPECT_FALSE(form->removeButton()->isEnabled());
    EXPECT_EQ(cutTexts(form), std::vector<std::string>{});
    dorvane::test::saveScreenshot(form->window(), "detector", "strip-form-failed");
    // The refused patch left the claim's one finalizer in place.
    EXPECT_EQ(server.object(claim)->at("metadata").at("finalizers").as_array().size(), 1u);
}

// A reconnect ends the mode, as any lost connection does; back in it, the window shows the sweep it
// kept, with both actions of its objects blocked until a rescan on the new connection.
TEST_F(StuckDeleteViewTest, AfterAReconnectTheKeptSweepBlocksBothActionsUntilARescan)
{
    auto* pane = openDetector();
    ASSERT_NE(pane, nullptr);
    auto& model = pane->model();
    ASSERT_TRUE(runUntil([&] { return model.hasScanned(); }, 20000));
    // Used twice: to show that coming back does not sweep, and later as the "before" of the
    // rescan.
    const auto scanned = model.lastScan();
    ASSERT_NE(select(pane, "report-28391-x7k2p"), nullptr);

    window->session()->reload();
    // The view goes away here, so `pane` must not be used again until it is fetched anew. `model`
    // stays usable, as the address check further down confirms.
    ASSERT_TRUE(runUntil([&] { return window->detectorView() == nullptr; }, 10000));
    EXPECT_FALSE(window->selection().activeMode().has_value());
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    // The window needs the focus for the key chord to reach its shortcut.
    focus(window);
    QTest::keyClick(window, Qt::Key_4, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(runUntil([&] { return window->detectorView() != nullptr; }, 5000));
    pane = window->detectorView();
    EXPECT_EQ(&pane->model(), &model);
    EXPECT_EQ(model.lastScan(), scanned) << "coming back does not sweep again";

    auto* view = select(pane, "report-28391-x7k2p");
    ASSERT_NE(view, nullptr);
    const auto blocked = QString::fromUtf8(detector::StuckObjectDetailModel::connectionChangedText.data());
    EXPECT_FALSE(view->nudgeButton()->isEnabled());
    EXPECT_FALSE(view->stripButton()->isEnabled());
    EXPECT_EQ(view->nudgeButton()->toolTip(), blocked);
    EXPECT_EQ(view->stripButton()->toolTip(), blocked);
    // The palette holds a colour per state. The disabled one has to equal the nudge button's.
    const QPalette& shown = view->stripButton()->palette();
    EXPECT_EQ(shown.color(QPalette::Disabled, QPalette::ButtonText), view->nudgeButton()->palette().color(QPalette::Disabled, QPalette::ButtonText))
        << "a blocked strip reads as disabled, not red";
    // Shows that the strip button does have a colour of its own while enabled; otherwise the
    // comparison above would prove little.
    EXPECT_NE(shown.color(QPalette::Active, QPalette::ButtonText), shown.color(QPalette::Disabled, QPalette::ButtonText));
    dorvane::test::saveInBothAppearances(window, "detector", "stuck-detail-reconnected");

    QTest::mouseClick(pane->rescanButton(), Qt::LeftButton);
    ASSERT_TRUE(swept(pane, scanned));
    // Selected again after the sweep, and the view fetched anew, so the checks do not rest on a
    // pointer from before it.
    view = select(pane, "report-28391-x7k2p");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(runUntil([&] { return view->nudgeButton()->isEnabled() && view->stripButton()->isEnabled(); }, 5000));
    EXPECT_NE(view->stripButton()->toolTip(), blocked);
}

} // namespace
} // namespace dorvane::shell::testing
