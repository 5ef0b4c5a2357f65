/*
 * Fills the view edge to edge with one shared credits panel over the stored library list.
 */
#include "application/windows/GltfCreditsView.h"

#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/ShellCreditsView.h"

namespace orvalis {

GltfCreditsView::GltfCreditsView(std::vector<ShellAcknowledgmentItem> libraries, QWidget* parent)
    : QWidget(parent), libraries_(std::move(libraries)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Passes the member, because the parameter has already been moved from.
    layout->addWidget(new ShellCreditsView("Third-Party Libraries", libraries_, this));
}

}  // namespace orvalis
