// Screenshots of the preview window compared with reviewed references, and animated
// models that move between two grabs.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include "PreviewTestSupport.h"

namespace orvalis::test {
namespace {

// A pixel differs when one channel is off by more than this; a picture when more than
// kShareTolerance of its pixels differ.
constexpr int kChannelTolerance = 20;
constexpr double kShareTolerance = 0.005;

QString outputPath(const std::string& name) {
    const QString dir = QStringLiteral(ORVALIS_BUILD_DIR "/test-output/preview");
    QDir().mkpath(dir);
    return dir + "/" + QString::fromStdString(name) + ".png";
}

class PreviewImageTest : public PreviewTest {
protected:
    // Shows `model` with its first animation held at its start, and grabs the window.
    QImage still(const std::string& model) {
        settle({show(modelPath(model))});
        controller->scnView->setPlaying(false);
        if (const auto scene = controller->scnView->scene())
            if (const auto player = scene->rootNode()->animationPlayer(controller->selectedAnimationKey)) player->play();
        return grabWindow().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(PreviewImageTest, FramedLitAndTexturedModelsMatchTheirReviewedReferences) {
    for (const std::string model : {"Duck", "Box", "CesiumMan", "Fox"}) {
        SCOPED_TRACE(model);
        const QImage actual = still(model);
        ASSERT_EQ(actual.size(), QSize(600, 400));
        expectMatchesReviewedPicture(actual,
                                     QString::fromStdString((testDataDir() / "preview" / (model + ".png")).string()),
                                     outputPath(model), kChannelTolerance, kShareTolerance);
        if (HasFatalFailure()) return;  // a picture of another size
    }
}

TEST_F(PreviewImageTest, AnAnimatedModelMovesBetweenTwoGrabs) {
    for (const std::string model : {"CesiumMan", "AnimatedMorphCube"}) {
        SCOPED_TRACE(model);
        settle({show(modelPath(model))});
        const QImage first = grabWindow();
        const double before = controller->scnView->sceneTime();
        ASSERT_TRUE(waitFor([&] { return controller->scnView->sceneTime() > before + 0.3; }));
        const QImage second = grabWindow();
        EXPECT_GT(shareOfPixelsThatDiffer(first, second, kChannelTolerance), 0.002);
    }
    // A model without animation stands still.
    settle({show(modelPath("Duck"))});
    const QImage first = grabWindow();
    QTest::qWait(300);
    EXPECT_EQ(shareOfPixelsThatDiffer(first, grabWindow(), kChannelTolerance), 0);
}

// A still model costs no frames at rest; an animated one draws frame after frame.
TEST_F(PreviewTest, OnlyAnAnimatedModelKeepsDrawingAtRest) {
    const struct {
        const char* model;
        bool animates;
    } cases[] = {{"Duck", false}, {"CesiumMan", true}, {"TorusKnot", false}, {"AnimatedMorphCube", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        settle({show(modelPath(c.model))});
        (void)grabWindow();
        QTest::qWait(50);
        const long long before = controller->scnView->framesDrawn();
        QTest::qWait(400);
        const long long drawn = controller->scnView->framesDrawn() - before;
        if (c.animates)
            EXPECT_GE(drawn, 3);
        else
            EXPECT_EQ(drawn, 0);
    }
}

}  // namespace
}  // namespace orvalis::test
