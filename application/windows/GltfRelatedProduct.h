#pragma once
// An entry of the About tab's list of other preview programs.

#include <string>
#include <vector>

namespace orvalis {

struct GltfRelatedProduct {
    std::string id;
    std::string name;
    std::string description;
    std::string imageName;
    std::string url;
    friend bool operator==(const GltfRelatedProduct&, const GltfRelatedProduct&) = default;
};
// The other preview programs the About tab lists, in order.
std::vector<GltfRelatedProduct> gltfRelatedProducts();

}  // namespace orvalis
