#pragma once
// The Settings window's content: the guide and About tabs. Main thread only.

#include <QTabWidget>

#include "application/windows/GltfAboutTabView.h"
#include "application/windows/OrvalisGuideView.h"

namespace orvalis {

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
