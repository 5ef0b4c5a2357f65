#pragma once
// Helpers of the GUI tests: running the event loop until posted work is done or for a
// condition, and image checks.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace orvalis::test {

// Runs the event loop (and with it the main queue) until work posted by work that was
// posted has run too.
inline void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the event loop until `done()` or `milliseconds` have passed; the final answer.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 10000) {
    return QTest::qWaitFor(done, milliseconds);
}

// The largest difference of one colour channel (0 to 255) between two colours.
inline int channelDifference(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The share (0 to 1) of the pixels of two pictures of one size whose colours differ by more
// than `channelTolerance` in some channel.
inline double shareOfPixelsThatDiffer(const QImage& a, const QImage& b, int channelTolerance) {
    long long over = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (channelDifference(a.pixelColor(x, y), b.pixelColor(x, y)) > channelTolerance) ++over;
    return static_cast<double>(over) / (static_cast<double>(a.width()) * a.height());
}

// Compares `actual` (written to `written` for review) with the reviewed picture at
// `referencePath`: the same size, and at most `shareTolerance` of the pixels differing by
// more than `channelTolerance`. A missing reference fails and says where to put one.
inline void expectMatchesReviewedPicture(const QImage& actual, const QString& referencePath, const QString& written,
                                         int channelTolerance, double shareTolerance) {
    actual.save(written);
    const QImage reference(referencePath);
    if (reference.isNull()) {
        ADD_FAILURE() << "no reference " << referencePath.toStdString() << "; review " << written.toStdString()
                      << " and copy it there";
        return;
    }
    ASSERT_EQ(reference.size(), actual.size());
    const double share =
        shareOfPixelsThatDiffer(reference.convertToFormat(QImage::Format_RGB32), actual, channelTolerance);
    EXPECT_LE(share, shareTolerance) << share * 100 << "% of pixels differ; see " << written.toStdString();
}

}  // namespace orvalis::test
