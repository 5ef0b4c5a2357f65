/*
 * Answers once per process whether OpenGL views can be shown and keeps that answer in a
 * function-local optional. The first call rejects the offscreen and minimal platforms, then tries
 * to create a 3.3 core context and checks the version it really got. On failure it logs the reason
 * and stores an error Status whose message the views show. The testing hook replaces the stored
 * answer, or clears it so that the next call probes again.
 */
#include "platform/ui/OpenGLSupport.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <string>

#include "platform/foundation/Logger.h"

namespace orvalis::ui {
namespace {

// Empty until the first call, or after a test clears it.
std::optional<Status>& answer() {
    static std::optional<Status> found;
    return found;
}

// Why OpenGL views cannot be shown here; none when they can.
std::optional<std::string> reasonWithoutOpenGL() {
    const QString platform = QGuiApplication::platformName();
    // These platforms make contexts but put no OpenGL view in a window.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return "the \"" + platform.toStdString() + "\" platform cannot show OpenGL views";
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // A context that is never shown; it is used only to probe, and is destroyed when the function
    // returns.
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create()) return "no OpenGL context can be made on this display";
    // A context can be created with a lower version than requested. A 3.0 context gives "the
    // display offers OpenGL 3.0, and 3.3 is needed".
    if (context.format().version() < qMakePair(3, 3))
        return "the display offers OpenGL " + std::to_string(context.format().majorVersion()) + "." +
               std::to_string(context.format().minorVersion()) + ", and 3.3 is needed";
    return std::nullopt;
}

}  // namespace

const Status& openGLSupport() {
    if (!answer()) {
        if (const auto reason = reasonWithoutOpenGL()) {
            // Made only on the first failure.
            static const Logger logger("com.velmorrow.Orvalis", "OpenGL");
            logger.error("OpenGL is not available: %{public}s. Models cannot be shown.", {*reason});
            answer() = fail(kOpenGLErrorDomain, kOpenGLUnavailable,
                            "OpenGL is not available on this display, so the model cannot be shown.");
        } else {
            answer() = Status{};
        }
    }
    return *answer();
}

void setOpenGLSupportForTesting(std::optional<Status> status) { answer() = std::move(status); }

}  // namespace orvalis::ui
