#pragma once
// The interactive scene view: a QOpenGLWidget that draws a scene graph with the project's
// renderer into the widget's framebuffer, turns its point of view with a default camera
// controller (drag to orbit, wheel or pinch to zoom), advances the scene's time while
// playing and starts the animations again when they have all played and looping is on.
//
// Drawing happens when the picture can change: after a change (a new scene, point of view
// or camera place, a user interaction, a size change, update()), and, while the scene's
// time runs (playing or continuous rendering), at the display's rate for as long as an
// animation of the scene moves or a fling turns the camera. A still scene draws nothing at
// rest, so code that changes the scene or moves the camera node outside the view (a timer,
// a store) asks for a drawing with update(); while frames are drawn anyway, a camera node
// moved by code is picked up at the next frame.
//
// Main thread only. The scene is touched only here while it is shown. Put one in a window
// only where openGLSupport() says OpenGL views can be shown.

#include <epoxy/gl.h>

#include <QColor>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTimer>
#include <chrono>
#include <array>
#include <memory>
#include <optional>

#include "platform/render/AntialiasingMode.h"
#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/ui/CameraController.h"

class QOffscreenSurface;

namespace orvalis::render {
class Renderer;
}

namespace orvalis::ui {

class SceneView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit SceneView(QWidget* parent = nullptr);
    ~SceneView() override;

    // Drawn where the scene draws nothing and sets no background of its own. A colour
    // with alpha 0 ("clear", the default) shows the window's background colour behind the
    // view; partial alpha is blended over it.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // When on and the scene has no light, a light shines from the point of view.
    bool autoenablesDefaultLighting() const { return autoenablesDefaultLighting_; }
    void setAutoenablesDefaultLighting(bool on);

    // Whether drags, the wheel and pinches move the point of view.
    bool allowsCameraControl() const { return allowsCameraControl_; }
    void setAllowsCameraControl(bool on);

    // While playing the scene's time advances with the wall clock and its animations play.
    bool isPlaying() const { return playing_; }
    void setPlaying(bool playing);
    // Starts the animations again once every one of them has played.
    bool loops() const { return loops_; }
    void setLoops(bool loops);
    // Lets the scene's time run as playing does; frames are still drawn only while
    // something moves.
    bool rendersContinuously() const { return rendersContinuously_; }
    void setRendersContinuously(bool on);

    // Samples per pixel of the window's picture; takes effect when the view is first shown
    // (a view that is already showing keeps its samples).
    render::AntialiasingMode antialiasingMode() const { return antialiasingMode_; }
    void setAntialiasingMode(render::AntialiasingMode mode);

    // The scene shown; compared by identity (setting the same scene again changes nothing).
    const std::shared_ptr<scenegraph::Scene>& scene() const { return scene_; }
    void setScene(std::shared_ptr<scenegraph::Scene> scene);

    // The node whose camera looks; none lets the renderer choose. Assigning the same node
    // again makes the camera controller take up its current place anew.
    const std::shared_ptr<scenegraph::Node>& pointOfView() const { return pointOfView_; }
    void setPointOfView(std::shared_ptr<scenegraph::Node> node);

    CameraController& defaultCameraController() { return controller_; }
    const CameraController& defaultCameraController() const { return controller_; }

    // True from a new scene until its GPU objects are all made. A large scene is uploaded in
    // slices, one per turn of the event loop, so that the window keeps painting and taking
    // input; meanwhile the view shows the progress of the upload, and the scene is drawn
    // first once it is whole.
    bool isUploadingScene() const { return uploading_; }
    // Whether the view draws the upload's progress (a thin bar across its middle) over its
    // background; off, it shows only the background until the scene is drawn, for a window
    // that shows progress of its own. On by default.
    bool showsUploadProgress() const { return showsUploadProgress_; }
    void setShowsUploadProgress(bool on);

    // The scene time given to the last drawing, in seconds.
    double sceneTime() const { return sceneTime_; }
    // Frames drawn since the view was made (benchmarks, tests); the upload's progress frames
    // are not counted.
    long long framesDrawn() const { return framesDrawn_; }
    // The error of the last drawing that failed, if the last one failed.
    const std::optional<std::string>& lastDrawError() const { return lastDrawError_; }

signals:
    // A frame was drawn (not a frame drawn while the scene uploads).
    void frameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The sliced upload of a new scene (see isUploadingScene()).
    void startUpload();
    void uploadSlice();
    // One slice with the context current; schedules the next one if the upload goes on.
    void prepareSlice(std::chrono::milliseconds budget);
    void drawUploadProgress(const QColor& under);

    void tick();
    // Whether the time flags are such that the scene's time runs.
    bool timeRuns() const { return playing_ || rendersContinuously_; }
    void setTimeFlags(bool playing, bool continuously);
    // Moves the scene's time on by the wall-clock time since it was last moved, while it runs.
    void advanceSceneTime();
    // Whether the picture changes by itself: an animation runs or the camera turns on.
    bool needsFrames() const;
    bool loopsPlayedAnimations() const;
    // Ticks at the display's rate while new frames are needed, and not at all otherwise.
    void scheduleFrames();
    void releaseGl();
    void loopAnimationsIfPlayed();
    void drawUnderlay(const QColor& color);
    QColor underlayColor() const;
    // Where the camera stands and how it sees; a change means a new picture.
    struct CameraState {
        scenegraph::Mat4 world;
        double yFov = 0, orthographicScale = 0;
        bool orthographic = false;
        bool operator==(const CameraState&) const = default;
    };
    std::optional<CameraState> cameraState() const;

    QColor backgroundColor_{0, 0, 0, 0};
    bool autoenablesDefaultLighting_ = false;
    bool allowsCameraControl_ = false;
    bool playing_ = false;
    bool loops_ = false;
    bool rendersContinuously_ = false;
    render::AntialiasingMode antialiasingMode_ = render::AntialiasingMode::None;
    int formatSamples_ = 0;  // of the format set for the widget's framebuffer

    std::shared_ptr<scenegraph::Scene> scene_;
    std::shared_ptr<scenegraph::Node> pointOfView_;
    CameraController controller_;

    // Where the renderer's workers make textures and warm shaders up (ViewUploadContext.h);
    // they outlive the renderer.
    std::array<std::unique_ptr<QOffscreenSurface>, 2> uploadSurfaces_;
    std::unique_ptr<render::Renderer> renderer_;
    GLuint underlayProgram_ = 0;
    GLuint underlayVao_ = 0;
    GLint underlayColorLocation_ = -1;

    bool uploading_ = false;
    bool showsUploadProgress_ = true;
    double uploadedFraction_ = 0;
    QTimer uploadTimer_;

    QTimer frameTimer_;
    QElapsedTimer clock_;
    qint64 lastTick_ = 0;
    qint64 timeMark_ = 0;
    double sceneTime_ = 0;
    std::optional<CameraState> drawnCamera_;
    long long framesDrawn_ = 0;
    std::optional<std::string> lastDrawError_;

    bool dragging_ = false;
    QPointF lastPointer_;
    qint64 lastPointerTime_ = 0;
};

// Makes the window that `widget` is in (or will be in) draw through OpenGL from its first
// showing, by giving `widget` a hidden OpenGL child. Without it the toolkit replaces a shown
// window's native window when the first SceneView is added to it (the screen flickers and
// what the window showed is lost). Call before the window is first shown. Nothing where
// OpenGL views cannot be shown (openGLSupport): there the window must hold no OpenGL view.
void reserveOpenGLSurface(QWidget* widget);

}  // namespace orvalis::ui
