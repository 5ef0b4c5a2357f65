// The preview settings page in a harness window, built from the English texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/GuiTestSupport.h"
#include "PreviewSceneUI/DefaultProjection.h"
#include "PreviewSceneUI/widgets/PreviewViewSettingsView.h"
#include "common-core/QuickLookRatingPromptStore.h"
#include "common-core/QuickLookWindowPreferenceStore.h"

namespace orvalis {
namespace {

using settingspanel::SegmentedChoice;

// Forgets every setting the page reads, so that each test starts from missing keys.
void resetSettings() {
    // Removes the three keys the page reads from standard defaults.
    auto& defaults = UserDefaults::standard();
    for (auto key : {defaultProjectionKey, cameraLabelStyleKey, stepDefaultWireframeEnabledKey})
        defaults.removeObject(key);
    // The suite keys are removed only when the suite can be opened; the rating prompt's flag lives
    // in the same suite.
    if (auto suite = UserDefaults::suite(QuickLookWindowPreferenceStore::suiteName)) {
        for (auto key : {QuickLookWindowPreferenceStore::initialWindowModeKey,
                         QuickLookWindowPreferenceStore::quickLook3MFPreviewStyleKey,
                         QuickLookWindowPreferenceStore::thumbnail3MFModeKey, QuickLookRatingPromptStore::disabledKey})
            suite->removeObject(key);
    }
}

// Object names of the widgets a layout holds, in layout order (named widgets only).
std::vector<std::string> namesInLayout(const QWidget* owner) {
    // An owner that is null or has no layout gives an empty list. Only direct layout items that
    // are widgets are looked at, so spacers are skipped.
    std::vector<std::string> names;
    if (!owner || !owner->layout()) return names;
    for (int i = 0; i < owner->layout()->count(); ++i)
        if (QWidget* widget = owner->layout()->itemAt(i)->widget(); widget && !widget->objectName().isEmpty())
            names.push_back(widget->objectName().toStdString());
    return names;
}

// Delayed work the page schedules, run by the test when it chooses.
struct RecordedScheduler {
    // Each task is a delay with its work, in scheduling order, and nothing runs until the test
    // calls it.
    std::vector<std::pair<int, std::function<void()>>> tasks;
    settingspanel::DelayedScheduler scheduler() {
        // The scheduler captures this, so the RecordedScheduler must still exist when the page
        // schedules work.
        return [this](int delay, std::function<void()> work) { tasks.emplace_back(delay, std::move(work)); };
    }
};

class PreviewViewSettingsViewTest : public testing::Test {
protected:
    // Clearing before and after each test keeps stored values from leaking between tests.
    void SetUp() override { resetSettings(); }
    void TearDown() override { resetSettings(); }

    // Each call replaces the page, destroying the previous one. The default scheduler is the real
    // main queue.
    PreviewViewSettingsView& show(PreviewSettingsText text = PreviewSettingsText::defaultEnglish(),
                                  settingspanel::DelayedScheduler scheduler = settingspanel::mainQueueScheduler()) {
        view_ = std::make_unique<PreviewViewSettingsView>(std::move(text), UserDefaults::standard(), std::move(scheduler));
        view_->resize(720, 900);
        view_->show();
        return *view_;
    }
    QWidget* section(const char* name) const { return view_->findChild<QWidget*>(name); }
    std::vector<std::string> rowsOf(const char* sectionName) const {
        QWidget* s = section(sectionName);
        // Rows are the named widgets in the layout of the section's child named "card"; a missing
        // section gives no rows.
        return s ? namesInLayout(s->findChild<QWidget*>("card")) : std::vector<std::string>{};
    }
    SegmentedChoice* choiceIn(const char* rowName) const {
        QWidget* row = view_->findChild<QWidget*>(rowName);
        // Returns the first segmented choice inside the named row.
        return row ? row->findChild<SegmentedChoice*>() : nullptr;
    }
    StyleOptionRow* styleRow(const char* name) const { return view_->findChild<StyleOptionRow*>(name); }
    QPushButton* copyButton() const { return view_->findChild<QPushButton*>("copyButton"); }

    std::unique_ptr<PreviewViewSettingsView> view_;
};

TEST_F(PreviewViewSettingsViewTest, EnglishTextsShowEverySectionAndRowButTheStepRow) {
    auto& view = show();
    // Top-level sections appear in this order, with no STEP row anywhere.
    EXPECT_EQ(namesInLayout(view.widget()),
              (std::vector<std::string>{"viewerSection", "previewSection", "thumbnailSection"}));
    EXPECT_EQ(rowsOf("viewerSection"), (std::vector<std::string>{"projectionRow", "labelStyleRow"}));
    EXPECT_EQ(rowsOf("previewSection"),
              (std::vector<std::string>{"previewStyleRow", "windowModeRow", "ratingPromptRow"}));
    EXPECT_EQ(rowsOf("thumbnailSection"), (std::vector<std::string>{"thumbnailModeChoice", "refreshBox"}));
    auto* command = view.findChild<QLabel*>("refreshCommand");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text().toStdString(), *PreviewSettingsText::defaultEnglish().thumbnailRefreshCommand);
    ASSERT_NE(copyButton(), nullptr);
    EXPECT_EQ(copyButton()->text(), "Copy Command");
    EXPECT_EQ(section("previewSection")->findChild<QLabel*>("sectionTitle")->text(), "Preview");
}

// Missing optional texts take their whole row or section away, and nothing else.
TEST_F(PreviewViewSettingsViewTest, MissingTextsHideTheirGroups) {
    PreviewSettingsText noScene = PreviewSettingsText::defaultEnglish();
    // Without the scene label, the whole preview section goes, and with it the rating row.
    noScene.quickLook3MFPreviewStyleSceneLabel.reset();
    show(noScene);
    EXPECT_EQ(namesInLayout(view_->widget()), (std::vector<std::string>{"viewerSection", "thumbnailSection"}));
    EXPECT_EQ(view_->findChild<QWidget*>("ratingPromptRow"), nullptr);

    PreviewSettingsText untitled = PreviewSettingsText::defaultEnglish();
    untitled.previewGroupTitle.reset();
    untitled.previewGroupDescription.reset();
    show(untitled);
    ASSERT_NE(section("previewSection"), nullptr);
    // The title label remains and shows the fallback; the description label is not created at all.
    EXPECT_EQ(section("previewSection")->findChild<QLabel*>("sectionTitle")->text(), "Preview");
    EXPECT_EQ(section("previewSection")->findChild<QLabel*>("sectionDescription"), nullptr);

    PreviewSettingsText noCopied = PreviewSettingsText::defaultEnglish();
    noCopied.thumbnailRefreshCopiedText.reset();
    show(noCopied);
    // Without the copied text, only the refresh box disappears from the thumbnail section.
    EXPECT_EQ(rowsOf("thumbnailSection"), (std::vector<std::string>{"thumbnailModeChoice"}));

    PreviewSettingsText withStep = PreviewSettingsText::defaultEnglish();
    withStep.stepWireframeTitle = "STEP Models";
    withStep.stepWireframeDescription = "Open STEP models in wireframe.";
    withStep.stepWireframeOffLabel = "Off";
    withStep.stepWireframeOnLabel = "On";
    show(withStep);
    // With all four STEP texts, the STEP row appears after the other two viewer rows.
    EXPECT_EQ(rowsOf("viewerSection"), (std::vector<std::string>{"projectionRow", "labelStyleRow", "stepWireframeRow"}));
    ASSERT_NE(choiceIn("stepWireframeRow"), nullptr);
    // A missing key reads as off.
    EXPECT_EQ(choiceIn("stepWireframeRow")->selectedValue(), "false");
    // Clicking On writes true as a bool under the STEP key.
    choiceIn("stepWireframeRow")->segment("On")->click();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(stepDefaultWireframeEnabledKey));
}

TEST_F(PreviewViewSettingsViewTest, ProjectionFollowsTheStoredTextExactly) {
    // A lowercase text is not a known projection.
    UserDefaults::standard().setString(defaultProjectionKey, "orthographic");
    show();
    SegmentedChoice* choice = choiceIn("projectionRow");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->selectedValue(), std::nullopt);  // an unknown text selects nothing
    for (QPushButton* segment : choice->segments()) EXPECT_FALSE(segment->isChecked());

    // A write on another thread reaches the page through the main queue.
    std::thread([] { UserDefaults::standard().setString(defaultProjectionKey, "Orthographic"); }).join();
    // Right after the writer joins, no queued update has run yet.
    EXPECT_EQ(choice->selectedValue(), std::nullopt);  // never touched on the writer's thread
    EXPECT_TRUE(test::waitFor([&] { return choice->selectedValue() == "Orthographic"; }, 5000));

    choice->segment("Perspective")->click();
    // Clicking writes the exact case text.
    EXPECT_EQ(UserDefaults::standard().stringForKey(defaultProjectionKey), "Perspective");
    UserDefaults::standard().removeObject(defaultProjectionKey);  // missing: perspective, not written
    // The page shows the perspective fallback for a missing key without writing it back.
    EXPECT_TRUE(test::waitFor([&] { return choice->selectedValue() == "Perspective"; }, 5000));
    EXPECT_FALSE(UserDefaults::standard().hasKey(defaultProjectionKey));
}

TEST_F(PreviewViewSettingsViewTest, LabelStyleRowsMarkTheStoredStyle) {
    show();
    ASSERT_NE(styleRow("XYZ"), nullptr);
    // With no stored style, XYZ is marked.
    EXPECT_TRUE(styleRow("XYZ")->isSelected());
    EXPECT_FALSE(styleRow("English")->isSelected());
    styleRow("English")->click();
    EXPECT_EQ(UserDefaults::standard().stringForKey(cameraLabelStyleKey), "English");
    // The selection follows the stored value asynchronously, not at the click itself.
    EXPECT_TRUE(test::waitFor([&] { return styleRow("English")->isSelected(); }, 5000));
    EXPECT_FALSE(styleRow("XYZ")->isSelected());

    // The rows mark only an exact stored text, so this lowercase one marks no row, though
    // currentCameraLabelStyle would read it as XYZ.
    UserDefaults::standard().setString(cameraLabelStyleKey, "english");
    EXPECT_TRUE(test::waitFor([&] { return !styleRow("English")->isSelected(); }, 5000));
    for (const char* name : {"XYZ", "English", "Chinese"}) EXPECT_FALSE(styleRow(name)->isSelected()) << name;
}

// Each row shows the captions of its own style, whatever is stored.
TEST_F(PreviewViewSettingsViewTest, StyleRowsShowTheirSampleCaptions) {
    UserDefaults::standard().setString(cameraLabelStyleKey, "Chinese");
    show();
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"XYZ", {"-Y", "+Y", "+Z", "-Z", "-X", "+X"}},
        {"English", {"F", "Bk", "T", "B", "L", "R"}},
        {"Chinese", {QString(QChar(0x524D)), QString(QChar(0x540E)), QString(QChar(0x9876)), QString(QChar(0x5E95)),
                     QString(QChar(0x5DE6)), QString(QChar(0x53F3))}},
    };
    for (const auto& [name, captions] : cases) {
        QStringList shown;
        for (QLabel* sample : styleRow(name)->findChildren<QLabel*>("sample")) shown << sample->text();
        EXPECT_EQ(shown, captions) << name;
    }
}

TEST_F(PreviewViewSettingsViewTest, QuickLookChoicesStartFromTheStoresAndWriteThrough) {
    show();
    const std::vector<std::pair<const char*, const char*>> selected = {
        {"windowModeRow", "Double Column"}, {"previewStyleRow", "Card"}, {"ratingPromptRow", "Show"}};
    for (const auto& [row, caption] : selected) {
        ASSERT_NE(choiceIn(row), nullptr) << row;
        EXPECT_TRUE(choiceIn(row)->segment(caption)->isChecked()) << row;
    }
    auto* thumbnail = view_->findChild<SegmentedChoice*>("thumbnailModeChoice");
    EXPECT_TRUE(thumbnail->segment("Embedded Image")->isChecked());

    choiceIn("windowModeRow")->segment("Single Column")->click();
    // The single-column caption stores defaultWidth.
    EXPECT_EQ(QuickLookWindowPreferenceStore::initialWindowMode(), QuickLookInitialWindowMode::defaultWidth);
    choiceIn("ratingPromptRow")->segment("Don't Show")->click();
    EXPECT_TRUE(QuickLookRatingPromptStore::isPromptDisabled());
    choiceIn("previewStyleRow")->segment("3D Model")->click();
    EXPECT_EQ(QuickLookWindowPreferenceStore::quickLook3MFPreviewStyle(), QuickLook3MFPreviewStyle::scene);
    thumbnail->segment("Unified 3D Engine Rendering")->click();
    EXPECT_EQ(QuickLookWindowPreferenceStore::thumbnail3MFMode(), Thumbnail3MFMode::engineUnified);
    EXPECT_EQ(view_->thumbnail3MFModeRawValue(), "engineUnified");

    // Read once: a change made elsewhere is not shown by the page that is already there.
    QuickLookWindowPreferenceStore::setInitialWindowMode(QuickLookInitialWindowMode::wide);
    // Lets any queued notification run, to show that the page still keeps its first reading.
    QApplication::processEvents();
    EXPECT_EQ(view_->quickLookWindowModeRawValue(), "defaultWidth");
    EXPECT_TRUE(choiceIn("windowModeRow")->segment("Single Column")->isChecked());
}

// A text that is not exactly the second option is stored as the first option.
TEST_F(PreviewViewSettingsViewTest, InexactChoiceTextsStoreTheFirstCase) {
    show();
    // Setting scene first makes the later write of card observable.
    QuickLookWindowPreferenceStore::setQuickLook3MFPreviewStyle(QuickLook3MFPreviewStyle::scene);
    view_->chooseQuickLook3MFPreviewStyle("Scene");
    EXPECT_EQ(QuickLookWindowPreferenceStore::quickLook3MFPreviewStyle(), QuickLook3MFPreviewStyle::card);
    // A trailing space makes the text inexact.
    view_->chooseQuickLookWindowMode("wide ");
    EXPECT_EQ(QuickLookWindowPreferenceStore::initialWindowMode(), QuickLookInitialWindowMode::defaultWidth);
    QuickLookWindowPreferenceStore::setThumbnail3MFMode(Thumbnail3MFMode::engineUnified);
    view_->chooseThumbnail3MFMode("EngineUnified");
    EXPECT_EQ(QuickLookWindowPreferenceStore::thumbnail3MFMode(), Thumbnail3MFMode::filePreferred);
    // The page keeps the raw text as given, even though the store received filePreferred.
    EXPECT_EQ(view_->thumbnail3MFModeRawValue(), "EngineUnified");
}

// Each press shows "Copied" and schedules its own reset 1.2 s later; a later press's reset
// does not extend the first one.
TEST_F(PreviewViewSettingsViewTest, CopyButtonCopiesAndEachPressResetsOnItsOwn) {
    RecordedScheduler recorded;
    show(PreviewSettingsText::defaultEnglish(), recorded.scheduler());
    // A different clipboard text first makes the copy observable.
    QGuiApplication::clipboard()->setText("something else");
    copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              *PreviewSettingsText::defaultEnglish().thumbnailRefreshCommand);
    EXPECT_EQ(copyButton()->text(), "Copied");
    copyButton()->click();
    // Each press schedules its own reset with a delay of 1200.
    ASSERT_EQ(recorded.tasks.size(), 2u);
    for (const auto& task : recorded.tasks) EXPECT_EQ(task.first, 1200);
    // The first reset restores the caption and clears the copied flag even though a later press is
    // still pending.
    recorded.tasks[0].second();
    EXPECT_EQ(copyButton()->text(), "Copy Command");
    EXPECT_FALSE(view_->thumbnailRefreshCopied());
    // The second reset leaves the same state.
    recorded.tasks[1].second();
    EXPECT_EQ(copyButton()->text(), "Copy Command");
}

TEST_F(PreviewViewSettingsViewTest, CopiedCaptionReturnsOnTheMainQueue) {
    // Uses the real main-queue scheduler, so the reset comes after an actual delay.
    show();
    QElapsedTimer clock;
    clock.start();
    copyButton()->click();
    EXPECT_EQ(copyButton()->text(), "Copied");
    ASSERT_TRUE(test::waitFor([&] { return copyButton()->text() == "Copy Command"; }, 10000));
    EXPECT_GE(clock.elapsed(), 1100);  // never before its delay
}

TEST_F(PreviewViewSettingsViewTest, ResetAfterThePageIsGoneDoesNothing) {
    RecordedScheduler recorded;
    show(PreviewSettingsText::defaultEnglish(), recorded.scheduler());
    copyButton()->click();
    // Destroys the page before its scheduled reset runs.
    view_.reset();
    ASSERT_EQ(recorded.tasks.size(), 1u);
    recorded.tasks[0].second();  // must not touch the destroyed page
}

}  // namespace
}  // namespace orvalis
