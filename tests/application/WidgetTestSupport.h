#pragma once
// Fixtures of the kit's widget tests that run on the viewer's own store: small glTF
// documents built in code and the loading of a real store.

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "application/OrvalisStore.h"
#include "platform/foundation/Base64.h"
#include "platform/scenegraph/Vector.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis::test {

// A document with one triangle spanning the box centre ± radius on every axis, so that
// the store frames it with that centre and radius.
inline std::string cubeTriangleDocument(scenegraph::Float3 c, float r) {
    const float corners[9] = {c.x - r, c.y - r, c.z - r, c.x + r, c.y - r, c.z + r, c.x - r, c.y + r, c.z - r};
    std::vector<std::uint8_t> bytes(sizeof corners);
    std::memcpy(bytes.data(), corners, sizeof corners);
    const auto vec = [](float x, float y, float z) {
        return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "]";
    };
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":)" +
           vec(c.x - r, c.y - r, c.z - r) + R"(,"max":)" + vec(c.x + r, c.y + r, c.z + r) + R"(}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],
      "buffers":[{"uri":"data:application/octet-stream;base64,)" +
           base64Encode(bytes) + R"(","byteLength":36}]})";
}

// Opens `url` in `store` and waits for the load to finish; true when it loaded.
inline bool openAndWait(OrvalisStore& store, const Url& url) {
    store.open(url);
    waitFor([&] { return store.loadState() != PreviewSceneLoadState::loading; });
    settle();
    return store.loadState() == PreviewSceneLoadState::loaded;
}

}  // namespace orvalis::test
