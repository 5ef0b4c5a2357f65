#pragma once
// Where the host lies inside a URL authority ("user@Host:8080" -> "Host"). Thread-safe.

#include <string_view>

namespace orvalis::UrlAuthority {

struct HostRange {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The host part of `authority`: after the last "@", before a ":port" suffix; an IPv6
// literal keeps its brackets.
constexpr HostRange hostRange(std::string_view authority) {
    const std::size_t at = authority.rfind('@');
    const std::size_t start = at == std::string_view::npos ? 0 : at + 1;
    std::size_t end = authority.size();
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && colon >= start &&
        (bracket == std::string_view::npos || bracket < colon)) {
        bool digits = true;
        for (std::size_t i = colon + 1; i < authority.size(); ++i)
            digits = digits && authority[i] >= '0' && authority[i] <= '9';
        if (digits) end = colon;
    }
    return {start, end - start};
}

constexpr std::string_view host(std::string_view authority) {
    const HostRange range = hostRange(authority);
    return authority.substr(range.offset, range.length);
}

}  // namespace orvalis::UrlAuthority
