#pragma once
// How a 3MF file is previewed: as an information card or as a 3D scene.
// Stored as its raw text; see TextEnum.h for construction, all cases and JSON coding.
// Thread-safe: a plain value.

#include <array>
#include <functional>
#include <string_view>

#include "common-core/TextEnum.h"

namespace orvalis {

enum class QuickLook3MFPreviewStyle { card, scene };

constexpr std::string_view rawValue(QuickLook3MFPreviewStyle value) {
    switch (value) {
        case QuickLook3MFPreviewStyle::card: return "card";
        case QuickLook3MFPreviewStyle::scene: return "scene";
    }
    return {};
}

template <>
struct TextEnumCases<QuickLook3MFPreviewStyle> {
    static constexpr std::array<QuickLook3MFPreviewStyle, 2> all{QuickLook3MFPreviewStyle::card, QuickLook3MFPreviewStyle::scene};
};

}  // namespace orvalis

// Hashes the raw text, as equal raw texts name equal cases.
template <>
struct std::hash<orvalis::QuickLook3MFPreviewStyle> {
    std::size_t operator()(orvalis::QuickLook3MFPreviewStyle value) const noexcept {
        return std::hash<std::string_view>{}(orvalis::rawValue(value));
    }
};
