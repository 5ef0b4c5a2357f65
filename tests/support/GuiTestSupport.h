#pragma once
// Helpers of the GUI tests: waiting on the event loop for a condition, and image checks.

#include <QColor>
#include <QImage>
#include <QTest>
#include <functional>

namespace orvalis::test {

// Runs the event loop until `done()` or `milliseconds` have passed; the final answer.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 10000) {
    return QTest::qWaitFor(done, milliseconds);
}

// The largest difference of one colour channel (0 to 255) between two colours.
inline int channelDifference(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

}  // namespace orvalis::test
