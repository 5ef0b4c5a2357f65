/*
 * The target count is the largest of the weight count and every element's number of targets.
 */
#include "platform/scenegraph/Morpher.h"

#include <algorithm>

namespace orvalis::scenegraph {

std::size_t Morpher::targetCount() const {
    std::size_t count = weights.size();
    for (const auto& element : targets) count = std::max(count, element.size());
    return count;
}

}  // namespace orvalis::scenegraph
