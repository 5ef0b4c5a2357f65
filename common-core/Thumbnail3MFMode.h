#pragma once
// How a 3MF thumbnail is made: from the image stored in the file when there is one, or
// always by the 3D engine.
// Stored as its raw text; see TextEnum.h for construction, all cases and JSON coding.
// Thread-safe: a plain value.

#include <array>
#include <functional>
#include <string_view>

#include "common-core/TextEnum.h"

namespace orvalis {

enum class Thumbnail3MFMode { filePreferred, engineUnified };

constexpr std::string_view rawValue(Thumbnail3MFMode value) {
    switch (value) {
        case Thumbnail3MFMode::filePreferred: return "filePreferred";
        case Thumbnail3MFMode::engineUnified: return "engineUnified";
    }
    return {};
}

template <>
struct TextEnumCases<Thumbnail3MFMode> {
    static constexpr std::array<Thumbnail3MFMode, 2> all{Thumbnail3MFMode::filePreferred,
                                                         Thumbnail3MFMode::engineUnified};
};

}  // namespace orvalis

// Hashes the raw text, as equal raw texts name equal cases.
template <>
struct std::hash<orvalis::Thumbnail3MFMode> {
    std::size_t operator()(orvalis::Thumbnail3MFMode value) const noexcept {
        return std::hash<std::string_view>{}(orvalis::rawValue(value));
    }
};
