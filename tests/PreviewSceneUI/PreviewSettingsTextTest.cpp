/*
 * Tests the PreviewSettingsText value: which sections and rows its optional texts allow, and how
 * the preview section title falls back. It also checks that defaultEnglish hands out an equal,
 * independent copy each time, even when first called from several threads at once. The shows
 * predicates depend only on which optional members hold a value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PreviewSceneUI/PreviewSettingsText.h"

namespace orvalis {
namespace {

// The English defaults carry none of the four STEP wireframe texts, so that row alone is hidden.
TEST(PreviewSettingsText, DefaultEnglishLeavesOnlyTheStepRowOut) {
    const PreviewSettingsText text = PreviewSettingsText::defaultEnglish();
    EXPECT_FALSE(text.showsStepWireframeRow());
    EXPECT_TRUE(text.showsPreviewSection());
    EXPECT_TRUE(text.showsRatingPromptRow());
    EXPECT_TRUE(text.showsThumbnailSection());
    EXPECT_TRUE(text.showsRefreshBox());
    EXPECT_EQ(text.previewSectionTitle(), "Preview");
    EXPECT_EQ(text.simpleViewerGroupTitle, "Lightweight Viewer");
    EXPECT_EQ(text.ratingPromptHideLabel, "Don't Show");
    EXPECT_EQ(text.thumbnailRefreshCopyButton, "Copy Command");
    EXPECT_EQ(text.thumbnailRefreshCopiedText, "Copied");
}

// Each optional group is drawn only when all of its texts are present; one missing member
// removes it whole, and a missing section takes its inner optional row along.
TEST(PreviewSettingsText, OneMissingMemberRemovesItsWholeGroup) {
    using Field = std::optional<std::string> PreviewSettingsText::*;
    struct Case {
        Field field;
        bool step, preview, rating, thumbnail, refresh;
    };
    // For example, clearing the scene label hides the preview section and with it the rating row
    // inside it, while the thumbnail section stays. Clearing the preview title or description
    // changes no predicate.
    const std::vector<Case> cases = {
        {&PreviewSettingsText::quickLookWindowModeTitle, false, false, false, true, true},
        {&PreviewSettingsText::quickLook3MFPreviewStyleSceneLabel, false, false, false, true, true},
        {&PreviewSettingsText::ratingPromptHideLabel, false, true, false, true, true},
        {&PreviewSettingsText::ratingPromptDisabledTitle, false, true, false, true, true},
        {&PreviewSettingsText::thumbnailGroupDescription, false, true, true, false, false},
        {&PreviewSettingsText::thumbnail3MFModeEngineUnifiedLabel, false, true, true, false, false},
        {&PreviewSettingsText::thumbnailRefreshCopiedText, false, true, true, true, false},
        {&PreviewSettingsText::thumbnailRefreshCommand, false, true, true, true, false},
        {&PreviewSettingsText::previewGroupTitle, false, true, true, true, true},
        {&PreviewSettingsText::previewGroupDescription, false, true, true, true, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh default copy per case ensures only one member is missing at a time.
        PreviewSettingsText text = PreviewSettingsText::defaultEnglish();
        text.*(cases[i].field) = std::nullopt;
        SCOPED_TRACE(i);
        EXPECT_EQ(text.showsStepWireframeRow(), cases[i].step);
        EXPECT_EQ(text.showsPreviewSection(), cases[i].preview);
        EXPECT_EQ(text.showsRatingPromptRow(), cases[i].rating);
        EXPECT_EQ(text.showsThumbnailSection(), cases[i].thumbnail);
        EXPECT_EQ(text.showsRefreshBox(), cases[i].refresh);
    }
}

TEST(PreviewSettingsText, StepRowNeedsAllFourTexts) {
    PreviewSettingsText text = PreviewSettingsText::defaultEnglish();
    text.stepWireframeTitle = "STEP";
    text.stepWireframeDescription = "Open STEP models in wireframe.";
    text.stepWireframeOffLabel = "Off";
    // Three of the four STEP texts are not enough to show the row.
    EXPECT_FALSE(text.showsStepWireframeRow());
    text.stepWireframeOnLabel = "On";
    EXPECT_TRUE(text.showsStepWireframeRow());
}

TEST(PreviewSettingsText, PreviewTitleFallsBackAndEmptyTitleStays) {
    PreviewSettingsText text = PreviewSettingsText::defaultEnglish();
    text.previewGroupTitle = "Vorschau";
    EXPECT_EQ(text.previewSectionTitle(), "Vorschau");
    // An empty title counts as present and is shown as is; only a missing title falls back to
    // "Preview".
    text.previewGroupTitle = "";
    EXPECT_EQ(text.previewSectionTitle(), "");
    text.previewGroupTitle = std::nullopt;
    EXPECT_EQ(text.previewSectionTitle(), "Preview");
}

TEST(PreviewSettingsText, DefaultEnglishHandsOutIndependentCopies) {
    PreviewSettingsText changed = PreviewSettingsText::defaultEnglish();
    changed.simpleViewerGroupTitle = "Changed";
    changed.thumbnailRefreshCommand = std::nullopt;
    const PreviewSettingsText again = PreviewSettingsText::defaultEnglish();
    EXPECT_EQ(again.simpleViewerGroupTitle, "Lightweight Viewer");
    EXPECT_TRUE(again.thumbnailRefreshCommand.has_value());
    // The changed copy compares unequal, so edits never reach the shared defaults.
    EXPECT_NE(changed, again);
}

TEST(PreviewSettingsText, FirstUseFromManyThreadsGivesOneValue) {
    std::vector<PreviewSettingsText> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = PreviewSettingsText::defaultEnglish(); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, results.front());
}

}  // namespace
}  // namespace orvalis
