#pragma once
// One extension program of the suite and whether it is enabled, as an instruction card
// lists it. Its identity is its name. Plain value; thread-safe.

#include <cstddef>
#include <functional>
#include <string>

namespace orvalis {

struct ShellExtensionItem {
    std::string id;  // always equal to extensionName
    std::string iconName;
    std::string extensionName;
    bool isEnabled = false;

    ShellExtensionItem(std::string iconName, std::string extensionName, bool isEnabled)
        : id(extensionName), iconName(std::move(iconName)), extensionName(std::move(extensionName)), isEnabled(isEnabled) {}

    friend bool operator==(const ShellExtensionItem&, const ShellExtensionItem&) = default;
};

}  // namespace orvalis

template <>
struct std::hash<orvalis::ShellExtensionItem> {
    std::size_t operator()(const orvalis::ShellExtensionItem& item) const noexcept {
        std::size_t seed = 0;
        auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        combine(std::hash<std::string>{}(item.id));
        combine(std::hash<std::string>{}(item.iconName));
        combine(std::hash<std::string>{}(item.extensionName));
        combine(std::hash<bool>{}(item.isEnabled));
        return seed;
    }
};
