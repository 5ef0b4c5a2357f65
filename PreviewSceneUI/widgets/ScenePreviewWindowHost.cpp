/*
 * Hosts the preview window and stacks its layers: a main content layer (the scene view, a failure
 * symbol, the empty texts, or nothing), a centred progress indicator, two top overlays, a bottom
 * control bar and a pointer-tracking layer above them all. Each store notice reaches storeChanged,
 * which rebuilds content only when the load state or scene differs from what is shown, then drives
 * the control bar's visibility. The control bar fades in on pointer activity, and a scheduled hide
 * fades it out unless the pointer is over the bar or the top-leading overlay or one of their menus
 * is open. layoutLayers sets geometry and stacking order after each change.
 */
#include "PreviewSceneUI/widgets/ScenePreviewWindowHost.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/WindowChrome.h"
#include "PreviewSceneUI/widgets/CameraControlBar.h"
#include "PreviewSceneUI/widgets/SceneKitPreviewView.h"
#include "platform/ui/OpenGLSupport.h"
#include "platform/ui/Palette.h"
#include "platform/ui/SceneView.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis {

namespace {

// A function-local static, so a maker set through setSceneViewMaker is used by every later content
// build of any host. The default ignores the scene argument and builds a SceneKitPreviewView from
// the store alone.
ScenePreviewWindowHost::SceneViewMaker& sceneViewMaker() {
    static ScenePreviewWindowHost::SceneViewMaker maker =
        [](const std::shared_ptr<ScenePreviewWindowHost::Store>& store, std::shared_ptr<scenegraph::Scene>) -> QWidget* {
        return new SceneKitPreviewView(store);
    };
    return maker;
}

// Same pattern as the scene view maker, replaced through setControlBarMaker and read at each
// control bar build.
ScenePreviewWindowHost::ControlBarMaker& controlBarMaker() {
    static ScenePreviewWindowHost::ControlBarMaker maker =
        [](const std::shared_ptr<ScenePreviewWindowHost::Store>& store,
           ScenePreviewWindowHost::InteractionCallback onInteraction, QWidget* accessory) -> QWidget* {
        return new CameraControlBar(store, std::move(onInteraction), accessory);
    };
    return maker;
}

// Gives the last path component of the file URL, or an empty string when the store has no file, so
// the window title is blank then.
QString fileName(const std::optional<Url>& url) {
    if (!url) return {};
    return QString::fromStdString(url->lastPathComponent());
}

}  // namespace

void ScenePreviewWindowHost::setSceneViewMaker(SceneViewMaker maker) { sceneViewMaker() = std::move(maker); }
void ScenePreviewWindowHost::setControlBarMaker(ControlBarMaker maker) { controlBarMaker() = std::move(maker); }

// Posts the work to the main queue after the delay and returns the work item, which
// cancelControlBarHide uses to cancel it.
ScenePreviewWindowHost::Scheduler ScenePreviewWindowHost::defaultScheduler() {
    return [](dispatch::Clock::duration delay, std::function<void()> work) {
        return dispatch::asyncAfter(dispatch::mainQueue(), delay, std::move(work));
    };
}

// shownLoadState_ starts from the store's state, so a first notice that carries the same state
// does not count as a state change. The containers, tracking view and accessors are made before
// rebuildContent because layoutLayers and rebuildControlBar use them. The subscription comes last,
// so no notice reaches a half-built host.
ScenePreviewWindowHost::ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                                               OverlayMaker overlay, TopLeadingOverlayMaker topLeadingOverlay,
                                               AccessoryMaker controlBarTrailingAccessory, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      emptyTitle_(std::move(emptyTitle)),
      emptySubtitle_(std::move(emptySubtitle)),
      overlay_(std::move(overlay)),
      topLeadingOverlay_(std::move(topLeadingOverlay)),
      accessoryMaker_(std::move(controlBarTrailingAccessory)),
      scheduler_(defaultScheduler()),
      shownLoadState_(store_->loadState()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The scene view comes with the first scene; the window draws through OpenGL from the
    // start, so that its native window stays the same when it comes.
    ui::reserveOpenGLSurface(this);

    topTrailingContainer_ = new QWidget(this);
    {
        auto* layout = new QHBoxLayout(topTrailingContainer_);
        layout->setContentsMargins(0, 0, 0, 0);
        // The overlay maker may return null, which leaves the container empty with a zero size
        // hint.
        if (overlay_)
            if (QWidget* content = overlay_(*store_)) layout->addWidget(content);
    }
    topLeadingContainer_ = new QWidget(this);
    // The filter reports Enter and Leave for hover tracking and LayoutRequest for relayout, as
    // handled in eventFilter.
    topLeadingContainer_->installEventFilter(this);
    {
        auto* layout = new QHBoxLayout(topLeadingContainer_);
        layout->setContentsMargins(0, 0, 0, 0);
        if (topLeadingOverlay_)
            if (QWidget* content = topLeadingOverlay_(*store_, [this] { showControlBar(); })) layout->addWidget(content);
    }

    tracking_ = new MouseActivityTrackingView(this);
    // Both entering and moving within the window show the bar and restart its hide timer, while
    // leaving is handled by handlePointerExit.
    tracking_->setCallbacks([this] { showControlBar(); }, [this] { showControlBar(); }, [this] { handlePointerExit(); });
    styleAccessor_ = new WindowStyleAccessor(this);
    // The top-leading overlay sits below the window's top inset, so each new inset value moves it
    // through layoutLayers.
    insetReader_ = new WindowTopInsetReader([this](double inset) {
        topInset_ = inset;
        layoutLayers();
    }, this);

    rebuildContent();
    styleAccessor_->setTitle(windowTitleForStore());
    subscription_ = store_->subscribe([this] { storeChanged(); });
}

// Delegates with no control bar accessory.
ScenePreviewWindowHost::ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                                               OverlayMaker overlay, TopLeadingOverlayMaker topLeadingOverlay,
                                               QWidget* parent)
    : ScenePreviewWindowHost(std::move(store), std::move(emptyTitle), std::move(emptySubtitle), std::move(overlay),
                             std::move(topLeadingOverlay), AccessoryMaker{}, parent) {}

ScenePreviewWindowHost::ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                                               OverlayMaker overlay, QWidget* parent)
    : ScenePreviewWindowHost(std::move(store), std::move(emptyTitle), std::move(emptySubtitle), std::move(overlay),
                             TopLeadingOverlayMaker{}, AccessoryMaker{}, parent) {}

// Delegates with no overlays and no accessory.
ScenePreviewWindowHost::ScenePreviewWindowHost(std::shared_ptr<Store> store, QString emptyTitle, QString emptySubtitle,
                                               QWidget* parent)
    : ScenePreviewWindowHost(std::move(store), std::move(emptyTitle), std::move(emptySubtitle), OverlayMaker{},
                             TopLeadingOverlayMaker{}, AccessoryMaker{}, parent) {}

// The subscription ends first so no notice runs during destruction. A hide already posted is also
// cancelled, and its closure checks a guarded pointer in any case.
ScenePreviewWindowHost::~ScenePreviewWindowHost() {
    subscription_.cancel();
    cancelControlBarHide();
}

QString ScenePreviewWindowHost::windowTitleForStore() const { return fileName(store_->currentFileURL()); }

// Reports 0 when no bar exists and full opacity when the bar has no opacity effect.
double ScenePreviewWindowHost::controlBarOpacity() const {
    if (!controlBar_) return 0;
    return barOpacity_ ? barOpacity_->opacity() : 1.0;
}

// The title follows the store on every notice. handleLoadStateChange runs after the rebuild, so
// the control bar for a newly loaded state already exists when showControlBar fades it in.
void ScenePreviewWindowHost::storeChanged() {
    styleAccessor_->setTitle(windowTitleForStore());
    const PreviewSceneLoadState state = store_->loadState();
    const bool stateChanged = state != shownLoadState_;
    // For example, loading to loaded with the same scene pointer still rebuilds, which builds the
    // control bar and recomputes the indicator.
    if (stateChanged || store_->scene() != shownScene_) {
        shownLoadState_ = state;
        rebuildContent();
    }
    if (stateChanged) handleLoadStateChange(state);
}

void ScenePreviewWindowHost::rebuildContent() {
    const PreviewSceneLoadState state = store_->loadState();
    const std::shared_ptr<scenegraph::Scene> scene = store_->scene();
    // Main content: the scene, the failure symbol, the empty texts, or nothing.
    if (mainContent_ && (scene != shownScene_ || !scene || !contentBuilt_)) {
        // Content goes when the scene changed, when there is no scene, or on the first build. A
        // scene view for an unchanged scene therefore survives rebuilds, while failure and empty
        // contents are made afresh. After the delete the pointer reads null, so the block below
        // builds anew.
        delete mainContent_.data();
    }
    // Without OpenGL no scene can be shown: the window says so, and still offers the file to
    // other applications.
    const bool showsScenes = state == PreviewSceneLoadState::idle || ui::openGLSupport();
    if (!mainContent_) {
        if (!showsScenes) {
            // The message is the support check's error description.
            mainContent_ = makeFailureContent(QString::fromStdString(ui::openGLSupport().error().localizedDescription()));
            mainContent_->setObjectName("openGLUnavailableContent");
        } else if (scene) {
            // The maker's widget may be a SceneView itself or may contain one, hence the two
            // lookups below.
            mainContent_ = sceneViewMaker()(store_, scene);
            // The host's indicator stays until the scene view has drawn the scene, its upload
            // included; the view draws only the background until then.
            auto* sceneView = qobject_cast<ui::SceneView*>(mainContent_.data());
            if (!sceneView) sceneView = mainContent_->findChild<ui::SceneView*>();
            if (sceneView) {
                // The host's own progress indicator stands in for the view's upload progress.
                sceneView->setShowsUploadProgress(false);
                // While this is set and the state is loaded, updateProgressIndicator keeps the
                // indicator shown.
                sceneAwaitingPicture_ = sceneView;
                // Queued: the view draws while the window is being painted, when no widget
                // may go.
                connect(
                    sceneView, &ui::SceneView::frameDrawn, this,
                    [this, sceneView] {
                        // Frames from a view that has since been replaced, or frames drawn while
                        // the upload runs, leave the indicator in place.
                        if (sceneAwaitingPicture_ != sceneView || sceneView->isUploadingScene()) return;
                        sceneAwaitingPicture_ = nullptr;
                        updateProgressIndicator();
                        layoutLayers();
                    },
                    Qt::QueuedConnection);
            }
        } else if (state == PreviewSceneLoadState::failed) {
            // Load failures show the symbol with no message.
            mainContent_ = makeFailureContent({});
            mainContent_->setObjectName("failedContent");
        } else if (state == PreviewSceneLoadState::idle) {
            // A loading state with no scene makes no content at all, so only the progress
            // indicator shows.
            auto* box = new QWidget;
            box->setObjectName("emptyContent");
            auto* layout = new QVBoxLayout(box);
            layout->setSpacing(10);
            layout->addStretch();
            auto* title = new QLabel(emptyTitle_);
            title->setObjectName("emptyTitle");
            QFont headline = title->font();
            headline.setBold(true);
            title->setFont(headline);
            auto* subtitle = new QLabel(emptySubtitle_);
            subtitle->setObjectName("emptySubtitle");
            QPalette secondary = subtitle->palette();
            secondary.setColor(QPalette::WindowText, ui::Palette::color(ui::Palette::Role::Secondary, this));
            subtitle->setPalette(secondary);
            layout->addWidget(title, 0, Qt::AlignHCenter);
            layout->addWidget(subtitle, 0, Qt::AlignHCenter);
            layout->addStretch();
            mainContent_ = box;
        }
        if (mainContent_) {
            mainContent_->setParent(this);
            // Lowered so that the indicator, overlays, control bar and tracking view stay above
            // it.
            mainContent_->lower();
            mainContent_->show();
        }
    }
    shownScene_ = scene;
    // Marks content as built, so later rebuilds for the same scene keep the existing scene view.
    contentBuilt_ = true;

    // The indicator and control bar depend on the state and on sceneAwaitingPicture_ set above,
    // and layoutLayers then places whatever exists.
    updateProgressIndicator();
    rebuildControlBar();
    layoutLayers();
}

// Builds a column that the two stretches centre vertically: the symbol, the message when one is
// given, and the accessory from the same maker as the control bar's accessory.
QWidget* ScenePreviewWindowHost::makeFailureContent(const QString& message) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(10);
    layout->addStretch();
    auto* symbol = new QLabel;
    symbol->setObjectName("failureSymbol");
    symbol->setPixmap(ui::SystemSymbols::pixmap("xmark.octagon.fill", 36, devicePixelRatioF(),
                                                 {ui::Palette::color(ui::Palette::Role::Secondary, this)}));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    if (!message.isEmpty()) {
        auto* text = new QLabel(message);
        text->setObjectName("failureMessage");
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setContentsMargins(24, 0, 24, 0);
        layout->addWidget(text);
    }
    if (accessoryMaker_)
        if (QWidget* accessory = accessoryMaker_(*store_, [this] { showControlBar(); }))
            layout->addWidget(accessory, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

void ScenePreviewWindowHost::updateProgressIndicator() {
    const PreviewSceneLoadState state = store_->loadState();
    // Shown while loading, and also while loaded until the scene view draws a complete frame. It
    // is never shown without OpenGL. For example, a state of loaded with sceneAwaitingPicture_ set
    // keeps the indicator, and clearing sceneAwaitingPicture_ removes it.
    const bool wanted = ui::openGLSupport() && (state == PreviewSceneLoadState::loading ||
                                                (state == PreviewSceneLoadState::loaded && sceneAwaitingPicture_));
    if (wanted && !progress_) {
        auto* frame = new QFrame(this);
        frame->setObjectName("progressIndicator");
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* bar = new QProgressBar;
        bar->setRange(0, 0);  // indeterminate
        bar->setTextVisible(false);
        bar->setFixedWidth(64);
        layout->addWidget(bar);
        frame->show();
        progress_ = frame;
    } else if (!wanted && progress_) {
        delete progress_.data();
    }
}

void ScenePreviewWindowHost::rebuildControlBar() {
    // The bar exists only for a loaded scene with OpenGL. The animation is stopped before the
    // delete because it drives the opacity effect, which is a child of the bar and goes with it.
    const bool wanted = store_->loadState() == PreviewSceneLoadState::loaded && ui::openGLSupport();
    if (!wanted) {
        if (barAnimation_) barAnimation_->stop();
        delete controlBar_.data();
        barOpacity_ = nullptr;
        return;
    }
    // An existing bar is kept across rebuilds, so its accessory is not made again.
    if (controlBar_) return;
    QWidget* accessory = nullptr;
    if (accessoryMaker_) accessory = accessoryMaker_(*store_, [this] { showControlBar(); });
    accessory_ = accessory;
    QWidget* bar = controlBarMaker()(store_, [this] { showControlBar(); }, accessory);
    bar->setParent(this);
    barOpacity_ = new QGraphicsOpacityEffect(bar);
    // Opacity and mouse transparency follow the current visibility flag, so a bar built while
    // hidden does not flash or catch clicks.
    barOpacity_->setOpacity(isControlBarVisible_ ? 1.0 : 0.0);
    bar->setGraphicsEffect(barOpacity_);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents, !isControlBarVisible_);
    bar->installEventFilter(this);
    bar->show();
    controlBar_ = bar;
    // The tracking view stays above the new bar.
    tracking_->raise();
}

void ScenePreviewWindowHost::layoutLayers() {
    const QRect area = rect();
    if (mainContent_) mainContent_->setGeometry(area);
    if (progress_) {
        const QSize size = progress_->sizeHint();
        // Centres the indicator. For example, in an 800×600 area whose centre is (399,299), a
        // 96×96 indicator gets its top-left at (351,251).
        progress_->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
        progress_->raise();
    }
    {
        const QSize size = topTrailingContainer_->sizeHint().expandedTo(QSize(0, 0));
        // Places the container 12 pixels in from the right edge and 10 from the top. For example,
        // a width of 800 and a container 120 wide give x = 668.
        topTrailingContainer_->setGeometry(area.right() + 1 - 12 - size.width(), 10, size.width(), size.height());
        topTrailingContainer_->raise();
    }
    {
        const QSize size = topLeadingContainer_->sizeHint().expandedTo(QSize(0, 0));
        topLeadingContainer_->setGeometry(12, static_cast<int>(topInset_) + 12, size.width(), size.height());
        topLeadingContainer_->raise();
    }
    if (controlBar_) {
        // The window does not get narrower than the bar: no button is ever cut off.
        setMinimumWidth(controlBar_->sizeHint().expandedTo(controlBar_->minimumSize()).width());
        // Keeps the bar within the area and places its bottom 24 pixels above the window's bottom
        // edge, centred horizontally.
        const QSize size = controlBar_->sizeHint().expandedTo(controlBar_->minimumSize()).boundedTo(area.size());
        controlBar_->setGeometry(area.center().x() - size.width() / 2, area.bottom() + 1 - 24 - size.height(),
                                 size.width(), size.height());
        controlBar_->raise();
    }
    // The tracking layer covers the whole window and is raised last, above every other layer.
    tracking_->setGeometry(area);
    tracking_->raise();
}

void ScenePreviewWindowHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void ScenePreviewWindowHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::color(ui::Palette::Role::Material, this));
}

// Enter and Leave on the bar or the top-leading container set the hover flags, and a LayoutRequest
// from either relayouts when its size hint changes. Returning false lets every event continue to
// its target.
bool ScenePreviewWindowHost::eventFilter(QObject* watched, QEvent* event) {
    const bool enter = event->type() == QEvent::Enter;
    const bool leave = event->type() == QEvent::Leave;
    if (enter || leave) {
        if (watched == controlBar_) setHoveringControlBar(enter);
        else if (watched == topLeadingContainer_) setHoveringTopLeadingOverlay(enter);
    } else if (event->type() == QEvent::LayoutRequest && (watched == topLeadingContainer_ || watched == controlBar_)) {
        layoutLayers();
    }
    return false;
}

void ScenePreviewWindowHost::setControlBarVisible(bool visible, bool animated) {
    // The flag is stored even without a bar, so a bar built later starts in this state.
    isControlBarVisible_ = visible;
    if (!controlBar_ || !barOpacity_) return;
    controlBar_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (barAnimation_) barAnimation_->stop();
    const double target = visible ? 1.0 : 0.0;
    // Jumps directly when no fade is wanted or the opacity is already at the target, as in
    // repeated show calls.
    if (!animated || barOpacity_->opacity() == target) {
        barOpacity_->setOpacity(target);
        return;
    }
    // The animation deletes itself when stopped, and barAnimation_ lets the next call stop a fade
    // that is still running.
    auto* animation = new QPropertyAnimation(barOpacity_, "opacity", this);
    animation->setDuration(fadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    barAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScenePreviewWindowHost::showControlBar() {
    // Only a loaded scene shows the bar, which matches rebuildControlBar building it only then.
    if (store_->loadState() != PreviewSceneLoadState::loaded) return;
    setControlBarVisible(true, true);
    scheduleControlBarHide();
}

void ScenePreviewWindowHost::scheduleControlBarHide() {
    // Cancelling first keeps at most one hide pending, so each activity restarts the full delay.
    cancelControlBarHide();
    if (store_->loadState() != PreviewSceneLoadState::loaded) return;
    QPointer<ScenePreviewWindowHost> self(this);
    // controlBarAutoHideDelay is read as seconds and converted to the scheduler clock's duration.
    const auto delay = std::chrono::duration_cast<dispatch::Clock::duration>(std::chrono::duration<double>(controlBarAutoHideDelay));
    hideControlBarWorkItem_ = scheduler_(delay, [self] {
        // The guarded pointer turns the posted hide into a no-op if the host is gone.
        if (self) self->hideControlBarIfIdle();
    });
}

void ScenePreviewWindowHost::cancelControlBarHide() {
    if (hideControlBarWorkItem_) hideControlBarWorkItem_->cancel();
    hideControlBarWorkItem_.reset();
}

// Walks up from the active popup through its parents, so a menu opened from the bar or from the
// top-leading overlay counts as the host's own.
bool ScenePreviewWindowHost::isOwnMenuOpen() const {
    for (QWidget* widget = QApplication::activePopupWidget(); widget; widget = widget->parentWidget())
        if (widget == controlBar_ || widget == topLeadingContainer_) return true;
    return false;
}

void ScenePreviewWindowHost::hideControlBarIfIdle() {
    // While the bar is hovered or one of its menus is open, the hide is postponed by another full
    // delay instead of fading out.
    if (isHoveringControlBar_ || isHoveringTopLeadingOverlay_ || isOwnMenuOpen()) {
        scheduleControlBarHide();
        return;
    }
    setControlBarVisible(false, true);
}

// Leaving the window ends both hovers. Without an open menu of its own, the bar fades out at once
// rather than after the delay.
void ScenePreviewWindowHost::handlePointerExit() {
    isHoveringControlBar_ = false;
    isHoveringTopLeadingOverlay_ = false;
    if (isOwnMenuOpen()) {  // the pointer went onto the menu's own window
        scheduleControlBarHide();
        return;
    }
    cancelControlBarHide();
    setControlBarVisible(false, true);
}

void ScenePreviewWindowHost::setHoveringControlBar(bool hovering) {
    isHoveringControlBar_ = hovering;
    if (hovering) showControlBar();
    else scheduleControlBarHide();
}

void ScenePreviewWindowHost::setHoveringTopLeadingOverlay(bool hovering) {
    isHoveringTopLeadingOverlay_ = hovering;
    if (hovering) showControlBar();
    else scheduleControlBarHide();
}

// On loaded, the bar fades in and its hide is scheduled. In any other state, no hide stays pending
// and the visibility flag is set without a fade, so the next bar built starts visible.
void ScenePreviewWindowHost::handleLoadStateChange(PreviewSceneLoadState state) {
    if (state == PreviewSceneLoadState::loaded) {
        showControlBar();
        return;
    }
    cancelControlBarHide();
    setControlBarVisible(true, false);
}

}  // namespace orvalis
