#pragma once
// The acknowledgements sheet of the About tab: the shared credits panel titled
// "Third-Party Libraries" over `libraries`. Main thread only.

#include <QWidget>
#include <vector>

#include "PreviewSceneUI/ShellAcknowledgmentItem.h"

namespace orvalis {

class GltfCreditsView : public QWidget {
public:
    explicit GltfCreditsView(std::vector<ShellAcknowledgmentItem> libraries, QWidget* parent = nullptr);
    const std::vector<ShellAcknowledgmentItem>& libraries() const { return libraries_; }

private:
    std::vector<ShellAcknowledgmentItem> libraries_;
};

}  // namespace orvalis
