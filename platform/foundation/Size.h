#pragma once
// A width and a height (points or pixels, as the user says): the one size type of every
// module. A plain value; thread-safe.

namespace orvalis {

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace orvalis
