#include "platform/ui/SceneView.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/render/UnderlayShader.h"
#include "platform/ui/OpenGLSupport.h"
#include "platform/ui/ViewUploadContext.h"

namespace orvalis::ui {
namespace {

// Degrees the camera turns per pixel dragged.
constexpr double kDegreesPerPixel = 0.5;
// One wheel notch (120 units) brings the camera 10 % closer.
constexpr double kZoomPerNotch = 0.9;
// Upload work per turn of the event loop; the step under way when it runs out (a band of
// a texture level, a mesh, a shader program) finishes first.
constexpr std::chrono::milliseconds kUploadSlice{12};
// The slice that comes before the view's first drawing may take longer: the window has
// nothing of the view to show yet, and a small scene then needs no progress frames at all.
constexpr std::chrono::milliseconds kFirstUploadSlice{50};

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

QSurfaceFormat formatFor(render::AntialiasingMode mode) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setAlphaBufferSize(8);
    const int samples = render::sampleCount(mode);
    format.setSamples(samples > 1 ? samples : 0);
    return format;
}

}  // namespace

SceneView::SceneView(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(formatFor(antialiasingMode_));
    formatSamples_ = format().samples();
    setFocusPolicy(Qt::ClickFocus);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &SceneView::tick);
    uploadTimer_.setSingleShot(true);
    uploadTimer_.setInterval(0);
    connect(&uploadTimer_, &QTimer::timeout, this, &SceneView::uploadSlice);
    clock_.start();
}

SceneView::~SceneView() {
    // The view lets go of its scene before its textures go: pixels the GPU holds are read
    // back only for images that someone else still shows, not for a scene going with it.
    uploadTimer_.stop();
    scene_.reset();
    if (renderer_) renderer_->setScene(nullptr);
    releaseGl();
    // The base class destroys the context later, when this part of the object is gone.
    if (context()) disconnect(context(), nullptr, this, nullptr);
}

void SceneView::releaseGl() {
    if (!renderer_ && !underlayProgram_) return;
    // GPU objects go with the widget's context current.
    if (context()) makeCurrent();
    renderer_.reset();
    if (underlayProgram_) glDeleteProgram(underlayProgram_);
    if (underlayVao_) glDeleteVertexArrays(1, &underlayVao_);
    underlayProgram_ = underlayVao_ = 0;
    if (context()) doneCurrent();
}

void SceneView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

void SceneView::setAutoenablesDefaultLighting(bool on) {
    autoenablesDefaultLighting_ = on;
    update();
}

void SceneView::setAllowsCameraControl(bool on) {
    allowsCameraControl_ = on;
    if (!on) dragging_ = false;
}

void SceneView::setPlaying(bool playing) {
    if (playing == playing_) return;
    setTimeFlags(playing, rendersContinuously_);
}

void SceneView::setLoops(bool loops) {
    loops_ = loops;
    scheduleFrames();
}

void SceneView::setRendersContinuously(bool on) {
    if (on == rendersContinuously_) return;
    setTimeFlags(playing_, on);
}

void SceneView::setTimeFlags(bool playing, bool continuously) {
    // The time that went by while it stood still is not the scene's.
    if (!timeRuns()) timeMark_ = clock_.elapsed();
    playing_ = playing;
    rendersContinuously_ = continuously;
    update();
    scheduleFrames();
}

void SceneView::setAntialiasingMode(render::AntialiasingMode mode) {
    antialiasingMode_ = mode;
    if (!context()) {
        setFormat(formatFor(mode));
        formatSamples_ = format().samples();
    }
}

void SceneView::setScene(std::shared_ptr<scenegraph::Scene> scene) {
    if (scene == scene_) return;
    scene_ = std::move(scene);
    sceneTime_ = 0;
    timeMark_ = clock_.elapsed();
    drawnCamera_.reset();
    startUpload();
    update();
    scheduleFrames();
}

void SceneView::startUpload() {
    uploading_ = scene_ != nullptr;
    uploadedFraction_ = 0;
    if (uploading_ && renderer_) uploadTimer_.start();
}

// One slice of the upload, with the view's context current; the next slice waits for the
// next turn of the event loop, so paint and input events run between slices.
void SceneView::uploadSlice() {
    if (!uploading_ || !scene_ || !renderer_ || !context()) return;
    makeCurrent();
    prepareSlice(kUploadSlice);
    doneCurrent();
    update();
}

void SceneView::prepareSlice(std::chrono::milliseconds budget) {
    renderer_->setScene(scene_);
    renderer_->setPointOfView(pointOfView_);
    renderer_->setAutoenablesDefaultLighting(autoenablesDefaultLighting_);
    const auto prepared = renderer_->prepareScene(sceneTime_, budget);
    // A failure is left to the drawing, which reports it.
    if (prepared && *prepared < 1) {
        uploadedFraction_ = *prepared;
        uploadTimer_.start();
    } else {
        uploading_ = false;
    }
}

void SceneView::setShowsUploadProgress(bool on) {
    showsUploadProgress_ = on;
    update();
}

// The window's background with, when the view shows it, a thin bar of the upload's progress
// across its middle.
void SceneView::drawUploadProgress(const QColor& under) {
    glClearColor(static_cast<float>(under.redF()), static_cast<float>(under.greenF()),
                 static_cast<float>(under.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!showsUploadProgress_) return;
    const qreal ratio = devicePixelRatioF();
    const int barWidth = static_cast<int>(std::lround(std::min(160.0, width() * 0.5) * ratio));
    const int barHeight = std::max(1, static_cast<int>(std::lround(4 * ratio)));
    const int x = static_cast<int>(std::lround(width() * ratio)) / 2 - barWidth / 2;
    const int y = static_cast<int>(std::lround(height() * ratio)) / 2 - barHeight / 2;
    const auto fill = [&](int w, const QColor& color) {
        if (w <= 0) return;
        glScissor(x, y, w, barHeight);
        glClearColor(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                     static_cast<float>(color.blueF()), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    glEnable(GL_SCISSOR_TEST);
    fill(barWidth, palette().color(QPalette::Mid));
    fill(static_cast<int>(barWidth * uploadedFraction_), palette().color(QPalette::Highlight));
    glDisable(GL_SCISSOR_TEST);
}

void SceneView::setPointOfView(std::shared_ptr<scenegraph::Node> node) {
    pointOfView_ = std::move(node);
    controller_.setPointOfView(pointOfView_);
    drawnCamera_.reset();
    update();
}

void SceneView::showEvent(QShowEvent* event) {
    QOpenGLWidget::showEvent(event);
    scheduleFrames();
}

void SceneView::hideEvent(QHideEvent* event) {
    frameTimer_.stop();
    QOpenGLWidget::hideEvent(event);
}

std::optional<SceneView::CameraState> SceneView::cameraState() const {
    if (!pointOfView_) return std::nullopt;
    CameraState state;
    state.world = pointOfView_->worldTransform();
    if (const auto& camera = pointOfView_->camera()) {
        state.yFov = camera->yFov;
        state.orthographicScale = camera->orthographicScale;
        state.orthographic = camera->usesOrthographicProjection;
    }
    return state;
}

void SceneView::tick() {
    const qint64 now = clock_.elapsed();
    const double seconds = static_cast<double>(now - lastTick_) / 1000.0;
    lastTick_ = now;
    advanceSceneTime();
    bool redraw = false;
    if (controller_.isTurning()) {
        controller_.step(seconds);
        redraw = true;
    }
    if (timeRuns() && scene_) {
        if (loops_) loopAnimationsIfPlayed();
        if (scene_->isAnimating()) redraw = true;
    }
    if (scene_ && cameraState() != drawnCamera_) redraw = true;
    if (redraw) update();
    scheduleFrames();
}

void SceneView::advanceSceneTime() {
    const qint64 now = clock_.elapsed();
    if (timeRuns() && scene_) sceneTime_ += static_cast<double>(now - timeMark_) / 1000.0;
    timeMark_ = now;
}

bool SceneView::needsFrames() const {
    if (controller_.isTurning()) return true;
    return timeRuns() && scene_ && (scene_->isAnimating() || loopsPlayedAnimations());
}

// Players that have all played their runs are started again at the next tick.
bool SceneView::loopsPlayedAnimations() const {
    if (!loops_) return false;
    bool anyPlaying = false, anyRunning = false;
    scene_->rootNode()->walk([&](const scenegraph::Node& node) {
        for (const std::string& key : node.animationKeys()) {
            const auto player = node.animationPlayer(key);
            if (!player || !player->isPlaying()) continue;
            anyPlaying = true;
            if (player->animationTime()) anyRunning = true;
        }
    });
    return anyPlaying && !anyRunning;
}

void SceneView::scheduleFrames() {
    if (!isVisible() || !needsFrames()) {
        frameTimer_.stop();
        return;
    }
    if (frameTimer_.isActive()) return;
    // No faster than the display refreshes.
    const QScreen* shown = screen();
    const double rate = shown && shown->refreshRate() > 1 ? shown->refreshRate() : 60.0;
    frameTimer_.setInterval(static_cast<int>(std::ceil(1000.0 / rate)));
    lastTick_ = clock_.elapsed();
    frameTimer_.start();
}

// When every player has played all its runs, they all start again (and the scene's time
// with them, for animations on the scene's time base).
void SceneView::loopAnimationsIfPlayed() {
    std::vector<std::shared_ptr<scenegraph::AnimationPlayer>> players;
    bool anyRunning = false;
    scene_->rootNode()->walk([&](scenegraph::Node& node) {
        for (const std::string& key : node.animationKeys()) {
            const auto player = node.animationPlayer(key);
            if (!player || !player->isPlaying()) continue;
            players.push_back(player);
            player->advance(sceneTime_, scene_->isPaused());
            if (player->animationTime()) anyRunning = true;
        }
    });
    if (players.empty() || anyRunning) return;
    sceneTime_ = 0;
    for (const auto& player : players) player->play();
}

void SceneView::initializeGL() {
    renderer_ = std::make_unique<render::Renderer>();
    // The renderer's two worker threads (texture storage: allocating a large texture would
    // hold up the event loop; shader warm-up) work in contexts that share with this one,
    // each on an off-screen surface of its own.
    std::vector<QOffscreenSurface*> surfaces;
    for (auto& surface : uploadSurfaces_) {
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(context()->format());
        surface->create();
        if (surface->isValid()) surfaces.push_back(surface.get());
    }
    if (!surfaces.empty()) renderer_->setUploadContextFactory(ViewUploadContext::factory(context(), std::move(surfaces)));
    // The widget's framebuffer: RGBA8 colour, packed depth and stencil, the samples asked
    // for (the context's own format, which format() now gives, has none).
    renderer_->setFramebufferSamples(formatSamples_);
    const GLuint vertex = compile(GL_VERTEX_SHADER, render::kUnderlayVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, render::kUnderlayFragmentShader);
    if (vertex && fragment) {
        underlayProgram_ = glCreateProgram();
        glAttachShader(underlayProgram_, vertex);
        glAttachShader(underlayProgram_, fragment);
        glLinkProgram(underlayProgram_);
        underlayColorLocation_ = glGetUniformLocation(underlayProgram_, "u_color");
    }
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    glGenVertexArrays(1, &underlayVao_);
    // A scene set before the context existed is uploaded now; a new context (the view moved
    // to another window) uploads its scene anew. Its first slice runs here, before the first
    // drawing: a small scene is then drawn at once, without a progress frame before it.
    startUpload();
    if (uploading_) {
        uploadTimer_.stop();
        prepareSlice(kFirstUploadSlice);
    }
    // The context may go before the widget (a new top-level window): free what it holds.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SceneView::releaseGl, Qt::DirectConnection);
}

QColor SceneView::underlayColor() const {
    const QColor window = palette().color(QPalette::Window);
    const double a = backgroundColor_.alphaF();
    if (a >= 1) return backgroundColor_;
    auto mix = [&](double over, double under) { return over * a + under * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mix(backgroundColor_.redF(), window.redF())),
                            static_cast<float>(mix(backgroundColor_.greenF(), window.greenF())),
                            static_cast<float>(mix(backgroundColor_.blueF(), window.blueF())), 1.0f);
}

void SceneView::drawUnderlay(const QColor& color) {
    if (!underlayProgram_) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // "Under": the colour shows only as far as what was drawn leaves it room.
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    glUseProgram(underlayProgram_);
    glUniform4f(underlayColorLocation_, static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                static_cast<float>(color.blueF()), 1.0f);
    glBindVertexArray(underlayVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
}

void SceneView::paintGL() {
    const GLuint framebuffer = defaultFramebufferObject();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const qreal ratio = devicePixelRatioF();
    const render::Viewport viewport{0, 0, static_cast<int>(std::lround(width() * ratio)),
                                    static_cast<int>(std::lround(height() * ratio))};
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    const QColor under = underlayColor();
    if (scene_ && renderer_ && uploading_) {
        drawUploadProgress(under);
        return;
    }
    lastDrawError_.reset();
    advanceSceneTime();
    if (scene_ && renderer_) {
        renderer_->setScene(scene_);
        renderer_->setPointOfView(pointOfView_);
        renderer_->setAutoenablesDefaultLighting(autoenablesDefaultLighting_);
        // Where nothing drawn is translucent, the renderer clears to the colour under the
        // picture and the pass over the whole picture that puts it there is not needed.
        renderer_->setUnderlayColor(std::array{static_cast<float>(under.redF()), static_cast<float>(under.greenF()),
                                               static_cast<float>(under.blueF())});
        if (auto drawn = renderer_->drawScene(sceneTime_, viewport); !drawn) lastDrawError_ = drawn.error().message;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (!renderer_->drewOpaque()) drawUnderlay(under);
    } else {
        if (renderer_) renderer_->setScene(nullptr);
        // Transparent, then the colour under it: the same pixels as clearing to that colour,
        // and the driver prepares the underlay's drawing here, in a frame without a scene
        // (while a file loads), instead of in the scene's first frame.
        const QColor clear = underlayProgram_ ? QColor(0, 0, 0, 0) : under;
        glClearColor(static_cast<float>(clear.redF()), static_cast<float>(clear.greenF()),
                     static_cast<float>(clear.blueF()), static_cast<float>(clear.alphaF()));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawUnderlay(under);
    }
    drawnCamera_ = cameraState();
    ++framesDrawn_;
    emit frameDrawn();
    // What was drawn may have started an animation (or a change made before it may have); a
    // running frame timer decides again at its next tick.
    if (!frameTimer_.isActive()) scheduleFrames();
}

void SceneView::mousePressEvent(QMouseEvent* event) {
    if (!allowsCameraControl_ || event->button() != Qt::LeftButton || !pointOfView_) {
        QOpenGLWidget::mousePressEvent(event);
        return;
    }
    if (controller_.automaticTarget && scene_) {
        const auto box = scene_->rootNode()->boundingBox();
        controller_.target = (box.min + box.max) * 0.5;
    }
    dragging_ = true;
    lastPointer_ = event->position();
    lastPointerTime_ = clock_.elapsed();
    controller_.beginInteraction();
    event->accept();
}

void SceneView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QOpenGLWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - lastPointer_;
    const qint64 now = clock_.elapsed();
    lastPointer_ = event->position();
    controller_.dragBy(delta.x() * kDegreesPerPixel, delta.y() * kDegreesPerPixel,
                       static_cast<double>(now - lastPointerTime_) / 1000.0);
    lastPointerTime_ = now;
    update();
    event->accept();
}

void SceneView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QOpenGLWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    // A pause before letting go means no fling.
    if (clock_.elapsed() - lastPointerTime_ > 100) controller_.beginInteraction();
    controller_.endInteraction();
    scheduleFrames();  // a fling keeps turning
    event->accept();
}

void SceneView::wheelEvent(QWheelEvent* event) {
    if (!allowsCameraControl_ || !pointOfView_) {
        QOpenGLWidget::wheelEvent(event);
        return;
    }
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) controller_.zoom(std::pow(kZoomPerNotch, notches));
    update();
    event->accept();
}

bool SceneView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && allowsCameraControl_ && pointOfView_) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // A pinch outwards (positive) brings the camera closer.
            controller_.zoom(1.0 / (1.0 + gesture->value()));
            update();
            return true;
        }
    }
    return QOpenGLWidget::event(event);
}

void reserveOpenGLSurface(QWidget* widget) {
    if (!openGLSupport()) return;
    // Never shown, so it never makes a context of its own; being in the window is enough.
    auto* surface = new QOpenGLWidget(widget);
    surface->setObjectName("openGLSurfaceReservation");
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface->hide();
}

}  // namespace orvalis::ui
