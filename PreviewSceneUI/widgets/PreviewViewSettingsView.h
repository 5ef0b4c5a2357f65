#pragma once
// The preview settings page: the projection, the caption style of the orientation buttons
// and (when its texts are given) the STEP wireframe choice, bound live to the user settings
// "defaultProjection", "cameraLabelStyle" and "stepDefaultWireframeEnabled"; the Quick Look
// choices and the rating-prompt switch, read from their stores when the page is made and
// written through on each change; and the thumbnail refresh command with a copy button.
// Every text comes from a PreviewSettingsText, which also decides which optional rows and
// sections are drawn. Main thread only; setting changes made on other threads are re-posted
// to the main queue before the page sees them.
//
// No window of this suite shows the page: it is part of the kit for a host that has a
// preview settings page of its own.

#include <QScrollArea>
#include <memory>
#include <optional>
#include <string>

#include "PreviewSceneUI/CameraLabelStyle.h"
#include "PreviewSceneUI/PreviewSettingsText.h"
#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"
#include "PreviewSceneUI/widgets/StyleOptionRow.h"
#include "platform/foundation/UserDefaults.h"
#include "scene-core/ViewOrientation.h"

class QLabel;
class QPushButton;

namespace orvalis {

inline constexpr std::string_view stepDefaultWireframeEnabledKey = "stepDefaultWireframeEnabled";

class PreviewViewSettingsView : public QScrollArea {
    Q_OBJECT

public:
    // The copy button shows the copied text this long after each press.
    static constexpr int copiedMilliseconds = 1200;

    explicit PreviewViewSettingsView(PreviewSettingsText text, UserDefaults& defaults = UserDefaults::standard(),
                                     settingspanel::DelayedScheduler scheduler = settingspanel::mainQueueScheduler(),
                                     QWidget* parent = nullptr);
    ~PreviewViewSettingsView() override;

    const PreviewSettingsText& text() const { return text_; }

    // Puts `command` on the clipboard and shows the copied caption for 1.2 s.
    void copyRefreshCommand(const std::string& command);
    bool thumbnailRefreshCopied() const { return thumbnailRefreshCopied_; }

    // The values the page holds now.
    const std::string& quickLookWindowModeRawValue() const { return quickLookWindowModeRawValue_; }
    const std::string& quickLook3MFPreviewStyleRawValue() const { return quickLook3MFPreviewStyleRawValue_; }
    bool ratingPromptDisabled() const { return ratingPromptDisabled_; }
    const std::string& thumbnail3MFModeRawValue() const { return thumbnail3MFModeRawValue_; }

    // The choice handlers of the Quick Look rows (what a click on a segment runs).
    void chooseQuickLook3MFPreviewStyle(const std::string& rawValue);
    void chooseQuickLookWindowMode(const std::string& rawValue);
    void chooseRatingPromptDisabled(bool disabled);
    void chooseThumbnail3MFMode(const std::string& rawValue);

private:
    void build();
    void refreshBoundSettings();
    void setCopied(bool copied);

    PreviewSettingsText text_;
    UserDefaults& defaults_;
    settingspanel::DelayedScheduler scheduler_;
    UserDefaults::Subscription subscription_;

    std::string quickLookWindowModeRawValue_;
    std::string quickLook3MFPreviewStyleRawValue_;
    bool ratingPromptDisabled_ = false;
    std::string thumbnail3MFModeRawValue_;
    bool thumbnailRefreshCopied_ = false;

    settingspanel::SegmentedChoice* projectionChoice_ = nullptr;
    settingspanel::SegmentedChoice* wireframeChoice_ = nullptr;
    settingspanel::SegmentedChoice* previewStyleChoice_ = nullptr;
    settingspanel::SegmentedChoice* windowModeChoice_ = nullptr;
    settingspanel::SegmentedChoice* ratingChoice_ = nullptr;
    settingspanel::SegmentedChoice* thumbnailChoice_ = nullptr;
    std::vector<StyleOptionRow*> styleRows_;
    QPushButton* copyButton_ = nullptr;
};

}  // namespace orvalis
