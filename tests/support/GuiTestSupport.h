#pragma once
// Helpers of the GUI tests: running the event loop until posted work is done or for a
// condition, and image checks.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <functional>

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

}  // namespace orvalis::test
