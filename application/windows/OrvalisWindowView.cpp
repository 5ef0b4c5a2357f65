#include "application/windows/OrvalisWindowView.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/OpenWithApplicationMenu.h"
#include "PreviewSceneUI/widgets/ScenePreviewWindowHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Palette.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis {

namespace {

// The pull-down of the store's animations; shown only when there are two or more. Rebuilt
// whenever the store publishes a change.
class AnimationMenu : public QWidget {
public:
    AnimationMenu(std::shared_ptr<OrvalisStore> store, std::function<void()> onInteraction)
        : store_(std::move(store)), onInteraction_(std::move(onInteraction)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        button_ = new QToolButton;
        button_->setObjectName("animationMenu");
        button_->setAutoRaise(true);
        button_->setPopupMode(QToolButton::InstantPopup);
        button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button_->setFixedWidth(36);
        button_->setToolTip(QString::fromStdString(Bundle::main().localizedString("Animations", "Animations")));
        button_->setAccessibleName(button_->toolTip());
        button_->setIcon(ui::SystemSymbols::icon("film", ui::Palette::color(ui::Palette::Role::Primary, this)));
        button_->setMenu(new QMenu(button_));
        layout->addWidget(button_);
        subscription_ = store_->subscribe([this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        const auto& names = store_->animationNames();
        button_->setVisible(names.size() >= 2);
        QMenu* menu = button_->menu();
        menu->clear();
        const QIcon check = ui::SystemSymbols::icon("checkmark", ui::Palette::color(ui::Palette::Role::Primary, this));
        for (std::size_t i = 0; i < names.size(); ++i) {
            QAction* action = menu->addAction(QString::fromStdString(names[i]));
            if (static_cast<std::int64_t>(i) == store_->selectedAnimationIndex()) action->setIcon(check);
            QObject::connect(action, &QAction::triggered, this, [this, i] {
                if (onInteraction_) onInteraction_();
                store_->selectAnimation(static_cast<std::int64_t>(i));
            });
        }
        updateGeometry();
    }

    std::shared_ptr<OrvalisStore> store_;
    std::function<void()> onInteraction_;
    QToolButton* button_ = nullptr;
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

OrvalisWindowView::~OrvalisWindowView() = default;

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
