#pragma once
// The six directions from which the camera control bar can show a model. Plain value;
// thread-safe.

#include <array>

namespace orvalis {

enum class ViewOrientation { front, back, top, bottom, left, right };

// Every orientation, in the order above.
inline constexpr std::array<ViewOrientation, 6> allViewOrientations{
    ViewOrientation::front, ViewOrientation::back, ViewOrientation::top,
    ViewOrientation::bottom, ViewOrientation::left, ViewOrientation::right};

}  // namespace orvalis
