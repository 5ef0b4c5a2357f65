#pragma once
// The viewer's one Settings window: two tabs, the guide (where the preview and thumbnail
// programs are enabled, folder authorization, thumbnail refresh) and About. Main thread only.

#include <QFrame>
#include <QScrollArea>
#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"
#include "platform/foundation/Error.h"

class QPushButton;

namespace orvalis {

// Shows the shared Settings window, making it when there is none, raising it otherwise.
QWidget* showSettingsWindow();

// Runs one thumbnail-cache refresh; `completion` may run on any thread.
using ThumbnailRefreshFunction = std::function<void(std::function<void(Status)> completion)>;
// Replaces the refresh (tests); an empty function restores the real one.
void setThumbnailRefreshFunctionForTesting(ThumbnailRefreshFunction refresh);

// Whether a thumbnail refresh runs. Kept for the whole process, not per window, so a
// Settings window closed and opened again during a refresh cannot start a second one.
class ThumbnailRefreshState : public QObject {
    Q_OBJECT

public:
    static ThumbnailRefreshState& shared();
    bool isRefreshing() const { return refreshing_; }
    // Starts a refresh unless one runs; a failure is shown as one alert over `alertParent`.
    void refresh(QWidget* alertParent);

signals:
    void refreshingChanged(bool refreshing);

private:
    void finish(const Status& status, QWidget* alertParent);
    bool refreshing_ = false;
};

class GltfExtensionSettingsCard : public settingspanel::RoundedFrame {
    Q_OBJECT

public:
    explicit GltfExtensionSettingsCard(QWidget* parent = nullptr);

    // The folder panel; each chosen folder is authorized in turn, one alert per failure.
    void presentAuthorizePanel();

    QPushButton* openSettingsButton() const { return openSettingsButton_; }
    QPushButton* authorizeButton() const { return authorizeButton_; }
    QPushButton* refreshButton() const { return refreshButton_; }

private:
    void updateRefreshButton(bool refreshing);
    QPushButton* openSettingsButton_ = nullptr;
    QPushButton* authorizeButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
};

class OrvalisGuideView : public QScrollArea {
    Q_OBJECT

public:
    explicit OrvalisGuideView(QWidget* parent = nullptr);
    GltfExtensionSettingsCard* extensionCard() const { return card_; }

private:
    GltfExtensionSettingsCard* card_ = nullptr;
};

struct GltfRelatedProduct {
    std::string id;
    std::string name;
    std::string description;
    std::string imageName;
    std::string url;
    friend bool operator==(const GltfRelatedProduct&, const GltfRelatedProduct&) = default;
};
// The other preview programs the About tab lists, in order.
std::vector<GltfRelatedProduct> gltfRelatedProducts();

class GltfAboutTabView : public QWidget {
    Q_OBJECT

public:
    GltfAboutTabView(bool isCreditsPresented, std::vector<GltfRelatedProduct> relatedProducts, QWidget* parent = nullptr);
    bool isCreditsPresented() const { return isCreditsPresented_; }
    void setCreditsPresented(bool presented);
    QWidget* creditsSheet() const { return creditsSheet_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCreditsPresented_ = false;
    QWidget* creditsLink_ = nullptr;
    QWidget* creditsSheet_ = nullptr;
};

class GltfSettingsRootView : public QTabWidget {
    Q_OBJECT

public:
    explicit GltfSettingsRootView(QWidget* parent = nullptr);
    OrvalisGuideView* guide() const { return guide_; }
    GltfAboutTabView* about() const { return about_; }

private:
    OrvalisGuideView* guide_ = nullptr;
    GltfAboutTabView* about_ = nullptr;
};

}  // namespace orvalis
