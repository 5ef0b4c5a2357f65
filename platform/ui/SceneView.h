#pragma once
// The interactive scene view: a QOpenGLWidget that draws a scene graph with the project's
// renderer into the widget's framebuffer, turns its point of view with a default camera
// controller (drag to orbit, wheel or pinch to zoom), advances the scene's time while
// playing and starts the animations again when they have all played and looping is on.
//
// Drawing happens on demand (a new scene, point of view or camera place, a user
// interaction, a size change) unless continuous rendering is on; while playing, every
// frame is drawn too, since animations move. The view watches its point of view at each
// frame tick, so code that moves the camera node (a timer, an animation) is drawn without
// further calls.
//
// Main thread only. The scene is touched only here while it is shown.

#include <epoxy/gl.h>

#include <QColor>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTimer>
#include <memory>
#include <optional>

#include "platform/render/AntialiasingMode.h"
#include "platform/scenegraph/Mat4.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/ui/CameraController.h"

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

    // While playing the scene's time advances with the wall clock.
    bool isPlaying() const { return playing_; }
    void setPlaying(bool playing);
    // Starts the animations again once every one of them has played.
    bool loops() const { return loops_; }
    void setLoops(bool loops) { loops_ = loops; }
    // Draws every frame instead of on demand.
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

    // The scene time given to the last drawing, in seconds.
    double sceneTime() const { return sceneTime_; }
    // Frames drawn since the view was made (benchmarks, tests); the upload's progress frames
    // are not counted.
    long long framesDrawn() const { return framesDrawn_; }
    // The error of the last drawing that failed, if the last one failed.
    const std::optional<std::string>& lastDrawError() const { return lastDrawError_; }

signals:
    // A frame was drawn (not a progress frame of the upload).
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
    void drawUploadProgress(const QColor& under);

    void tick();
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

    std::shared_ptr<scenegraph::Scene> scene_;
    std::shared_ptr<scenegraph::Node> pointOfView_;
    CameraController controller_;

    std::unique_ptr<render::Renderer> renderer_;
    GLuint underlayProgram_ = 0;
    GLuint underlayVao_ = 0;
    GLint underlayColorLocation_ = -1;

    bool uploading_ = false;
    double uploadedFraction_ = 0;
    QTimer uploadTimer_;

    QTimer frameTimer_;
    QElapsedTimer clock_;
    qint64 lastTick_ = 0;
    double sceneTime_ = 0;
    std::optional<CameraState> drawnCamera_;
    long long framesDrawn_ = 0;
    std::optional<std::string> lastDrawError_;

    bool dragging_ = false;
    QPointF lastPointer_;
    qint64 lastPointerTime_ = 0;
};

}  // namespace orvalis::ui
