/*
 * Samples keyframe channels and measures an animation's length. `sample` finds the pair of keys
 * around the requested time, then holds the earlier key's value, interpolates linearly, slerps
 * rotations, or evaluates a Hermite spline, and `finish` normalizes four-component rotations.
 * `computeDuration` takes the latest last key time over all channels.
 */
#include "platform/scenegraph/Animation.h"

#include <algorithm>
#include <cstddef>

#include "platform/scenegraph/Quat.h"

namespace orvalis::scenegraph {

namespace {

Quat toQuat(const std::vector<double>& v) { return Quat{v[0], v[1], v[2], v[3]}; }

}  // namespace

std::vector<double> AnimationChannel::sample(double time) const {
    const int c = componentCount;
    if (c <= 0) return {};
    const bool cubic = interpolation == Interpolation::CubicSpline;
    const std::size_t stride = static_cast<std::size_t>(c) * (cubic ? 3 : 1);
    // A key needs both a time and a full group of values, so the shorter array sets the count. For
    // example, with c = 3 and Linear, 5 times and 12 values give 4 keys; CubicSpline needs 9
    // values per key.
    const std::size_t keys = std::min(times.size(), values.size() / stride);
    if (keys == 0) return {};

    // The value group `group` (0 in-tangent, 1 value, 2 out-tangent for cubic) of key k.
    auto at = [&](std::size_t k, int group, int component) -> double {
        // For example, with CubicSpline and c = 3, key 2's value group starts at 2 * 9 + 3 = 21,
        // and its in-tangent group starts at 18.
        const std::size_t offset = k * stride + (cubic ? static_cast<std::size_t>(group) * c : 0);
        return values[offset + component];
    };
    auto keyValue = [&](std::size_t k) {
        std::vector<double> v(c);
        for (int i = 0; i < c; ++i) v[i] = at(k, 1, i);
        return v;
    };
    // Only rotations with exactly four components are normalized. The Linear rotation branch
    // returns its slerp result directly, without passing through here.
    auto finish = [&](std::vector<double> v) {
        if (path == AnimationPath::Rotation && c == 4) {
            const Quat q = toQuat(v).normalized();
            v = {q.x, q.y, q.z, q.w};
        }
        return v;
    };

    if (!(time > times[0])) return finish(keyValue(0));  // also catches NaN
    if (time >= times[keys - 1]) return finish(keyValue(keys - 1));

    // The key at or before `time`: times[k] <= time < times[k + 1].
    const auto upper = std::upper_bound(times.begin(), times.begin() + keys, static_cast<float>(time));
    // Because time > times[0], upper is at least one past the beginning, so k does not underflow.
    std::size_t k = static_cast<std::size_t>(upper - times.begin()) - 1;
    // Converting time to float can round it up to the last key time, which puts upper at the end;
    // in that case the last key is returned.
    if (k + 1 >= keys) return finish(keyValue(keys - 1));
    const double t0 = times[k], t1 = times[k + 1];
    const double span = t1 - t0;
    // Duplicate key times give a zero span, so s is 0 and key k's value is used.
    const double s = span > 0 ? std::clamp((time - t0) / span, 0.0, 1.0) : 0.0;

    switch (interpolation) {
    case Interpolation::Step:
        return finish(keyValue(k));
    case Interpolation::Linear: {
        std::vector<double> a = keyValue(k), b = keyValue(k + 1);
        if (path == AnimationPath::Rotation && c == 4) {
            const Quat q = slerp(toQuat(a).normalized(), toQuat(b).normalized(), s);
            return {q.x, q.y, q.z, q.w};
        }
        for (int i = 0; i < c; ++i) a[i] += (b[i] - a[i]) * s;
        return a;
    }
    case Interpolation::CubicSpline: {
        // Hermite spline with the tangents scaled by the key interval.
        const double s2 = s * s, s3 = s2 * s;
        // These are the Hermite basis weights: at s = 0, h00 is 1 and the others are 0, giving key
        // k's value; at s = 1, h01 is 1.
        const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
        const double h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
        std::vector<double> v(c);
        for (int i = 0; i < c; ++i) {
            // The curve leaves key k along its out-tangent (group 2) and enters key k + 1 along
            // its in-tangent (group 0).
            v[i] = h00 * at(k, 1, i) + h10 * span * at(k, 2, i) + h01 * at(k + 1, 1, i) +
                   h11 * span * at(k + 1, 0, i);
        }
        return finish(std::move(v));
    }
    }
    // This is reached only for a value outside the enum's three interpolations.
    return {};
}

void Animation::computeDuration() {
    // Starting at 0 keeps the duration at zero or more. Channels without times are skipped, and if
    // no channel has any, the duration is 0.
    double last = 0;
    for (const AnimationChannel& channel : channels) {
        if (!channel.times.empty()) last = std::max(last, static_cast<double>(channel.times.back()));
    }
    duration = last;
}

}  // namespace orvalis::scenegraph
