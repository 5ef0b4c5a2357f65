#include "platform/scenegraph/Skinner.h"

#include "platform/scenegraph/Node.h"

namespace orvalis::scenegraph {

std::vector<Mat4> Skinner::jointMatrices() const {
    std::vector<Mat4> result;
    result.reserve(joints.size());
    for (std::size_t i = 0; i < joints.size(); ++i) {
        const std::shared_ptr<Node> joint = joints[i].lock();
        if (!joint) {
            result.push_back(Mat4::identity());
            continue;
        }
        const Mat4 inverseBind = i < inverseBindMatrices.size() ? inverseBindMatrices[i] : Mat4::identity();
        result.push_back(joint->presentationWorldTransform() * inverseBind);
    }
    return result;
}

}  // namespace orvalis::scenegraph
