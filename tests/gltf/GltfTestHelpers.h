#pragma once
// Small helpers for building glTF documents in code.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/gltf/AssetLoader.h"

namespace orvalis::gltf::test {

inline std::string dataUri(const std::vector<std::uint8_t>& bytes) {
    return "data:application/octet-stream;base64," + base64Encode(bytes);
}

template <class T>
void append(std::vector<std::uint8_t>& bytes, std::initializer_list<T> values) {
    for (T value : values) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
}

// Parses a document held in a string, without a folder (only data: URIs can be read).
inline Result<Asset> parseText(const std::string& json) {
    return AssetLoader::parse({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}, std::nullopt);
}

}  // namespace orvalis::gltf::test
