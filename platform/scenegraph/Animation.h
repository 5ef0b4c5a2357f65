#pragma once
// A keyframe animation (one glTF animation): channels that drive the translation,
// rotation, scale or morph weights of target nodes. Target nodes are held weakly.
// Used on one thread at a time (the thread that owns the scene it plays in).

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace orvalis::scenegraph {

class Node;

enum class AnimationPath { Translation, Rotation, Scale, Weights };
enum class Interpolation { Step, Linear, CubicSpline };

struct AnimationChannel {
    std::weak_ptr<Node> target;
    AnimationPath path = AnimationPath::Translation;
    Interpolation interpolation = Interpolation::Linear;
    // Key times in seconds, increasing.
    std::vector<float> times;
    // componentCount values per key; for CubicSpline three groups per key: in-tangent,
    // value, out-tangent.
    std::vector<float> values;
    // 3 for translation and scale, 4 for rotation (x, y, z, w), the number of morph targets
    // for weights.
    int componentCount = 3;

    // The value at `time` (seconds), clamped to the first and last key; rotations are
    // slerped (Linear) and normalized. Empty when the channel has no usable keys.
    std::vector<double> sample(double time) const;
};

class Animation {
public:
    // The largest finite double: repeat for ever.
    static constexpr double repeatForever = std::numeric_limits<double>::max();

    std::string name;
    std::vector<AnimationChannel> channels;
    // Length of one run in seconds (see computeDuration).
    double duration = 0;
    // True: the animation's time is the scene's time. False: it runs on its own clock from
    // the moment it is played.
    bool usesSceneTimeBase = false;
    // Number of runs (fractions allowed); 0 or less plays once; repeatForever never ends.
    double repeatCount = 0;

    // Sets `duration` to the last key time over all channels.
    void computeDuration();
};

}  // namespace orvalis::scenegraph
