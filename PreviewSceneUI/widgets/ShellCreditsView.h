#pragma once
// A scrolling list of acknowledgement cards under a title, 600 × 480. Main thread only.

#include <QScrollArea>
#include <string>
#include <vector>

#include "PreviewSceneUI/widgets/ShellAboutPanel.h"
#include "PreviewSceneUI/ShellAcknowledgmentItem.h"

namespace orvalis {

class ShellCreditsView : public QScrollArea {
    Q_OBJECT

public:
    ShellCreditsView(std::string title, std::vector<ShellAcknowledgmentItem> items, QWidget* parent = nullptr,
                     UrlOpener openURL = workspaceUrlOpener());
};

}  // namespace orvalis
