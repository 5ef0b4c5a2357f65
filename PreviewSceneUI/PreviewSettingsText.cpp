/*
 * Supplies the English texts of the settings view and decides which optional rows and sections can
 * be drawn. The English set is built once and copied out on each call. Each predicate needs every
 * text of its group to be present. The rating row and the refresh box also need their enclosing
 * section.
 */
#include "PreviewSceneUI/PreviewSettingsText.h"

namespace orvalis {

namespace {

// The preview group texts and the four step-wireframe texts stay absent here. For this set,
// previewSectionTitle falls back to "Preview" and showsStepWireframeRow is false, while the four
// other predicates are true.
PreviewSettingsText makeDefaultEnglish() {
    PreviewSettingsText t;
    t.previewGroupTitle = "Preview";
    t.previewGroupDescription = "Configure how Quick Look previews are displayed.";
    t.simpleViewerGroupTitle = "Lightweight Viewer";
    t.simpleViewerGroupDescription = "These settings are used for our lightweight viewer.";
    t.defaultProjectionTitle = "Default Projection";
    t.defaultProjectionDescription = "Choose the projection mode used when opening a model.";
    t.projectionPerspective = "Perspective";
    t.projectionOrthographic = "Orthographic";
    t.buttonLabelStyleTitle = "Button Label Style";
    t.buttonLabelStyleDescription = "Choose how camera orientation buttons are labeled.";
    t.quickLookWindowModeTitle = "Card Preview Layout";
    t.quickLookWindowModeDescription =
        "Double-column mode can show more content in previews. When fewer than 3 cards are available, single-column "
        "width is used automatically.";
    t.quickLookWindowModeDefaultLabel = "Single Column";
    t.quickLookWindowModeWideLabel = "Double Column";
    t.quickLook3MFPreviewStyleTitle = "3MF Preview Style";
    t.quickLook3MFPreviewStyleDescription =
        "Choose whether 3MF files are previewed as cards or as 3D models in Quick Look.";
    t.quickLook3MFPreviewStyleCardLabel = "Card";
    t.quickLook3MFPreviewStyleSceneLabel = "3D Model";
    t.ratingPromptDisabledTitle = "Rating Prompts";
    t.ratingPromptDisabledDescription = "Choose whether rating prompts appear in 3MF, LAC, and XCS card previews.";
    t.ratingPromptShowLabel = "Show";
    t.ratingPromptHideLabel = "Don't Show";
    t.thumbnailGroupTitle = "Thumbnail";
    t.thumbnailGroupDescription = "Configure how file manager thumbnails are generated.";
    t.thumbnail3MFModeTitle = "3MF Thumbnail";
    t.thumbnail3MFModeDescription = "Choose whether 3MF thumbnails prefer file images or use engine-unified rendering.";
    t.thumbnail3MFModeFilePreferredLabel = "Embedded Image";
    t.thumbnail3MFModeEngineUnifiedLabel = "Unified 3D Engine Rendering";
    // The suite's cache cleaner removes the .gltf thumbnails of the freedesktop cache, so
    // that file managers draw them anew.
    t.thumbnailRefreshHint =
        "If you need the new setting to take effect immediately, run this command in a terminal to refresh the file "
        "manager's thumbnail cache.";
    t.thumbnailRefreshCommand = "OrvalisThumbnailCacheRefresh";
    t.thumbnailRefreshCopyButton = "Copy Command";
    t.thumbnailRefreshCopiedText = "Copied";
    return t;
}

template <typename... Texts>
bool allPresent(const Texts&... texts) {
    // A left-to-right && fold that stops at the first absent text; with no arguments it would give
    // true, but every call passes at least four.
    return (texts.has_value() && ...);
}

}  // namespace

PreviewSettingsText PreviewSettingsText::defaultEnglish() {
    // The static is built on the first call only, and each call returns a copy, so a caller can
    // edit its texts without touching the shared set.
    static const PreviewSettingsText shared = makeDefaultEnglish();  // one-time, thread-safe
    return shared;
}

// Only an absent title falls back; a present empty string is returned as it is.
std::string PreviewSettingsText::previewSectionTitle() const { return previewGroupTitle.value_or("Preview"); }

bool PreviewSettingsText::showsStepWireframeRow() const {
    return allPresent(stepWireframeTitle, stepWireframeDescription, stepWireframeOffLabel, stepWireframeOnLabel);
}

bool PreviewSettingsText::showsPreviewSection() const {
    return allPresent(quickLookWindowModeTitle, quickLookWindowModeDescription, quickLookWindowModeDefaultLabel,
                      quickLookWindowModeWideLabel, quickLook3MFPreviewStyleTitle, quickLook3MFPreviewStyleDescription,
                      quickLook3MFPreviewStyleCardLabel, quickLook3MFPreviewStyleSceneLabel);
}

bool PreviewSettingsText::showsRatingPromptRow() const {
    // Depends on the section as well; with all four rating texts present but one card-layout text
    // missing, this gives false.
    return showsPreviewSection() && allPresent(ratingPromptDisabledTitle, ratingPromptDisabledDescription,
                                               ratingPromptShowLabel, ratingPromptHideLabel);
}

bool PreviewSettingsText::showsThumbnailSection() const {
    return allPresent(thumbnailGroupTitle, thumbnailGroupDescription, thumbnail3MFModeTitle, thumbnail3MFModeDescription,
                      thumbnail3MFModeFilePreferredLabel, thumbnail3MFModeEngineUnifiedLabel);
}

bool PreviewSettingsText::showsRefreshBox() const {
    // As with the rating row, a full set of refresh texts shows nothing unless all six thumbnail
    // texts are present.
    return showsThumbnailSection() && allPresent(thumbnailRefreshHint, thumbnailRefreshCommand,
                                                 thumbnailRefreshCopyButton, thumbnailRefreshCopiedText);
}

}  // namespace orvalis
