#include "application/windows/OrvalisWindowView.h"

#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/OpenWithApplicationMenu.h"
#include "PreviewSceneUI/widgets/ScenePreviewWindowHost.h"
#include "platform/ui/AnimationMenu.h"

namespace orvalis {

namespace {

// The store's animations in the animation menu; its button shows only for two or more.
// Follows the store's notices; the items are made anew only when the names or the
// selection change.
class AnimationMenu : public ui::AnimationMenu {
public:
    AnimationMenu(std::shared_ptr<OrvalisStore> store, std::function<void()> onInteraction)
        : ui::AnimationMenu(Label::plain,
                            [this](std::int64_t index) {
                                if (onInteraction_) onInteraction_();
                                store_->selectAnimation(index);
                            }),
          store_(std::move(store)),
          onInteraction_(std::move(onInteraction)) {
        subscription_ = store_->subscribe([this] { refresh(); });
        refresh();
    }

private:
    void refresh() {
        const auto& names = store_->animationNames();
        button()->setVisible(names.size() >= 2);
        setItems(names, store_->selectedAnimationIndex());
    }

    std::shared_ptr<OrvalisStore> store_;
    std::function<void()> onInteraction_;
    StoreSubscription subscription_;
};

}  // namespace

OrvalisWindowView::OrvalisWindowView(std::optional<Url> initialFileURL, QWidget* parent)
    : QWidget(parent), initialFileURL_(std::move(initialFileURL)), store_(OrvalisStore::create()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::shared_ptr<OrvalisStore> store = store_;
    host_ = new ScenePreviewWindowHost(
        store_, emptyTitle, emptySubtitle, [](ScenePreviewWindowHost::Store&) -> QWidget* { return nullptr; },
        [store](ScenePreviewWindowHost::Store&, std::function<void()> interaction) -> QWidget* {
            return new AnimationMenu(store, std::move(interaction));
        },
        [](ScenePreviewWindowHost::Store& s, std::function<void()> interaction) -> QWidget* {
            if (!s.currentFileURL()) return nullptr;
            auto* menu = new OpenWithApplicationMenu(*s.currentFileURL(), {},
                                                     OpenWithApplicationMenuText::localizedDefault(),
                                                     std::move(interaction));
            menu->setObjectName("openWithMenu");
            return menu;
        });
    layout->addWidget(host_);
}

// The store lets go of its scene before the views go with the window (see
// OrvalisStore::close), so that closing a window never waits for its textures.
OrvalisWindowView::~OrvalisWindowView() { store_->close(); }

void OrvalisWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (initialLoadDone_) return;
    initialLoadDone_ = true;
    if (initialFileURL_) store_->open(*initialFileURL_);
}

void OrvalisWindowView::setInitialFileURL(std::optional<Url> url) {
    if (url == initialFileURL_) return;
    initialFileURL_ = std::move(url);
    // Before the first show the file waits for it: that show opens it, once.
    if (initialLoadDone_ && initialFileURL_) store_->open(*initialFileURL_);
}

}  // namespace orvalis
