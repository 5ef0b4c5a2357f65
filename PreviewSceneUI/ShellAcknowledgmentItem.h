#pragma once
// One credited software component: name, one-sentence description, author, licence name
// and the addresses of the licence text and of the project. Its identity is its title.
// Plain value; thread-safe.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orvalis {

struct ShellAcknowledgmentItem {
    std::string id;  // always equal to title
    std::string title;
    std::string description;
    std::string author;
    std::string license;
    std::string licenseURL;
    std::string url;

    ShellAcknowledgmentItem(std::string title, std::string description, std::string author, std::string license,
                            std::string licenseURL, std::string url)
        : id(title),
          title(std::move(title)),
          description(std::move(description)),
          author(std::move(author)),
          license(std::move(license)),
          licenseURL(std::move(licenseURL)),
          url(std::move(url)) {}

    friend bool operator==(const ShellAcknowledgmentItem&, const ShellAcknowledgmentItem&) = default;
};

// The libraries the suite's programs link, each with its licence: the Draco decoder first,
// then the mesh decoder, then the others.
std::vector<ShellAcknowledgmentItem> suiteAcknowledgments();

}  // namespace orvalis

template <>
struct std::hash<orvalis::ShellAcknowledgmentItem> {
    std::size_t operator()(const orvalis::ShellAcknowledgmentItem& item) const noexcept {
        std::size_t seed = 0;
        for (const std::string* field : {&item.id, &item.title, &item.description, &item.author, &item.license,
                                         &item.licenseURL, &item.url})
            seed ^= std::hash<std::string>{}(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
