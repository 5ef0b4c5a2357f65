#pragma once
// Every text of the preview settings view. An absent optional text hides the row or section
// that needs it; a group of optional texts is drawn only when all its members are present.
// Plain value (copies are independent); thread-safe.

#include <optional>
#include <string>

namespace orvalis {

struct PreviewSettingsText {
    std::optional<std::string> previewGroupTitle;
    std::optional<std::string> previewGroupDescription;
    std::string simpleViewerGroupTitle;
    std::string simpleViewerGroupDescription;
    std::string defaultProjectionTitle;
    std::string defaultProjectionDescription;
    std::string projectionPerspective;
    std::string projectionOrthographic;
    std::string buttonLabelStyleTitle;
    std::string buttonLabelStyleDescription;
    std::optional<std::string> stepWireframeTitle;
    std::optional<std::string> stepWireframeDescription;
    std::optional<std::string> stepWireframeOffLabel;
    std::optional<std::string> stepWireframeOnLabel;
    std::optional<std::string> quickLookWindowModeTitle;
    std::optional<std::string> quickLookWindowModeDescription;
    std::optional<std::string> quickLookWindowModeDefaultLabel;
    std::optional<std::string> quickLookWindowModeWideLabel;
    std::optional<std::string> quickLook3MFPreviewStyleTitle;
    std::optional<std::string> quickLook3MFPreviewStyleDescription;
    std::optional<std::string> quickLook3MFPreviewStyleCardLabel;
    std::optional<std::string> quickLook3MFPreviewStyleSceneLabel;
    std::optional<std::string> ratingPromptDisabledTitle;
    std::optional<std::string> ratingPromptDisabledDescription;
    std::optional<std::string> ratingPromptShowLabel;
    std::optional<std::string> ratingPromptHideLabel;
    std::optional<std::string> thumbnailGroupTitle;
    std::optional<std::string> thumbnailGroupDescription;
    std::optional<std::string> thumbnail3MFModeTitle;
    std::optional<std::string> thumbnail3MFModeDescription;
    std::optional<std::string> thumbnail3MFModeFilePreferredLabel;
    std::optional<std::string> thumbnail3MFModeEngineUnifiedLabel;
    std::optional<std::string> thumbnailRefreshHint;
    std::optional<std::string> thumbnailRefreshCommand;
    std::optional<std::string> thumbnailRefreshCopyButton;
    std::optional<std::string> thumbnailRefreshCopiedText;

    // A copy of the English texts of this product (built once per process, thread-safe).
    static PreviewSettingsText defaultEnglish();

    // The title of the Preview section: `previewGroupTitle`, else "Preview".
    std::string previewSectionTitle() const;
    // Whether each optional row or section is drawn (all of its texts present).
    bool showsStepWireframeRow() const;
    bool showsPreviewSection() const;
    bool showsRatingPromptRow() const;  // only inside the Preview section
    bool showsThumbnailSection() const;
    bool showsRefreshBox() const;  // only inside the Thumbnail section

    friend bool operator==(const PreviewSettingsText&, const PreviewSettingsText&) = default;
};

}  // namespace orvalis
