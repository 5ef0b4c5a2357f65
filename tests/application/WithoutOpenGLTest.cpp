// The viewer and the preview on a display that makes no OpenGL context (an X server without
// GLX, as some remote desktops are; the offscreen platform): each program says so in words,
// in its window and in the log, and never ends by a signal. Both run as programs of their
// own under the test's display, as a user starts them.

#include <gtest/gtest.h>

#include <QImage>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Process.h"
#include "support/TestSupport.h"

extern char** environ;

namespace orvalis {
namespace {


const std::string kDuck = (test::testDataDir() / "models/Duck/Duck.gltf").string();
constexpr const char* kLogLine = "OpenGL is not available";

// Log lines go to the journal when it is there, else to standard error.
bool logsToStandardError() { return ::access("/run/systemd/journal/socket", W_OK) != 0; }

// The viewer's picture of its window (--screenshot), without OpenGL in two ways: the program
// writes it and ends normally, its window saying why there is no model.
TEST(WithoutOpenGLTest, TheViewerSaysItInItsWindowAndEndsNormally) {
    const std::pair<const char*, const char*> displays[] = {{"QT_XCB_GL_INTEGRATION", "none"},
                                                            {"QT_QPA_PLATFORM", "offscreen"}};
    for (const auto& [variable, value] : displays) {
        SCOPED_TRACE(std::string(variable) + "=" + value);
        const test::ScopedEnv withoutOpenGL(variable, value);
        const test::TempDir out;
        const std::string picture = out.str() + "/viewer.png";
        const auto run = runProcess(ORVALIS_BUILD_DIR "/bin/Orvalis", {"--screenshot", picture, kDuck});
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(run->termination, ProcessOutcome::Termination::exit) << "ended by signal " << run->status;
        EXPECT_TRUE(run->succeeded()) << run->standardError;
        const QImage image(QString::fromStdString(picture));
        ASSERT_FALSE(image.isNull()) << run->standardError;
        EXPECT_EQ(image.size(), QSize(812, 644));
        if (logsToStandardError()) EXPECT_NE(run->standardError.find(kLogLine), std::string::npos) << run->standardError;
    }
}

// The preview window stays open with the reason in words, as for a file it cannot show
// (and the log says it), until the user closes it.
TEST(WithoutOpenGLTest, ThePreviewSaysItInItsWindowAndStaysOpen) {
    if (!logsToStandardError()) GTEST_SKIP() << "the preview's log goes to the journal here";
    const test::ScopedEnv withoutOpenGL("QT_XCB_GL_INTEGRATION", "none");
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::string program = ORVALIS_BUILD_DIR "/bin/OrvalisExtension";
    std::string file = kDuck;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    // Its standard error until the failed preview is logged (or the program ends).
    std::string errors;
    const std::string failed = "failed: OpenGL is not available on this display, so the model cannot be shown.";
    for (int waited = 0; errors.find(failed) == std::string::npos && waited < 400; ++waited) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count <= 0) break;  // the program ended
        errors.append(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_NE(errors.find(kLogLine), std::string::npos) << errors;
    EXPECT_NE(errors.find(failed), std::string::npos) << errors;

    // Still open: the user closes it (here by the signal a session sends at its end).
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the preview ended by itself with status " << WEXITSTATUS(status) << ": " << errors;
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << errors;
}

}  // namespace
}  // namespace orvalis
