#pragma once
// How wide a card preview window opens: one column, or the two-column wide window.
// Stored as its raw text; see TextEnum.h for construction, all cases and JSON coding.
// Thread-safe: a plain value.

#include <array>
#include <functional>
#include <string_view>

#include "common-core/TextEnum.h"

namespace orvalis {

enum class QuickLookInitialWindowMode { defaultWidth, wide };

constexpr std::string_view rawValue(QuickLookInitialWindowMode value) {
    switch (value) {
        case QuickLookInitialWindowMode::defaultWidth: return "defaultWidth";
        case QuickLookInitialWindowMode::wide: return "wide";
    }
    return {};
}

template <>
struct TextEnumCases<QuickLookInitialWindowMode> {
    static constexpr std::array<QuickLookInitialWindowMode, 2> all{QuickLookInitialWindowMode::defaultWidth, QuickLookInitialWindowMode::wide};
};

}  // namespace orvalis

// Hashes the raw text, as equal raw texts name equal cases.
template <>
struct std::hash<orvalis::QuickLookInitialWindowMode> {
    std::size_t operator()(orvalis::QuickLookInitialWindowMode value) const noexcept {
        return std::hash<std::string_view>{}(orvalis::rawValue(value));
    }
};
