/*
 * Lets tests describe scenes in a few lines: they make a textured two-triangle quad, unlit or
 * metallic-roughness materials, and nodes carrying a quad or a camera. After rendering, they read
 * back pixels and the opaque extent of a row or column of the RasterImage. The sRGB conversion
 * pair turns the linear colours given to materials into the bytes expected in pictures, and back.
 * add aborts when the scene graph refuses a child, so a test never measures a scene with a node
 * missing.
 */
#pragma once
// Small scenes built in code for the renderer's image tests, and pixel helpers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/RasterImage.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::render::test {

using scenegraph::Vec3;
using scenegraph::Vec4;

// The standard sRGB transfer curve: srgbToLinear decodes an encoded value in [0, 1]. linearToSrgb8
// clamps a linear value, encodes it and rounds to a byte, so 0.5 gives about 0.735 and then 188.
inline double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
inline int linearToSrgb8(double c) {
    c = std::clamp(c, 0.0, 1.0);
    const double e = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(e * 255.0));
}

// A square of side 2 * half in the z = 0 plane of its node, facing +z, two triangles.
inline scenegraph::GeometryElement quadElement(double half = 1) {
    scenegraph::GeometryElement e;
    const float h = static_cast<float>(half);
    e.positions = {3, {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0}};
    e.normals = {3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}};
    e.texcoords.push_back({2, {0, 1, 1, 1, 1, 0, 0, 0}});
    e.indices = {0, 1, 2, 0, 2, 3};
    return e;
}

inline std::shared_ptr<scenegraph::Material> unlitMaterial(const Vec4& color) {
    auto m = std::make_shared<scenegraph::Material>();
    m->unlit = true;
    m->baseColorFactor = color;
    return m;
}

// Without the unlit flag the material is shaded by lights, using the given metallic and roughness
// factors.
inline std::shared_ptr<scenegraph::Material> litMaterial(const Vec4& color, double metallic, double roughness) {
    auto m = std::make_shared<scenegraph::Material>();
    m->baseColorFactor = color;
    m->metallicFactor = metallic;
    m->roughnessFactor = roughness;
    return m;
}

// The element and its material sit at the same index, so element 0 is drawn with material 0.
inline std::shared_ptr<scenegraph::Geometry> geometryOf(scenegraph::GeometryElement element,
                                                        std::shared_ptr<scenegraph::Material> material) {
    auto g = std::make_shared<scenegraph::Geometry>();
    g->elements.push_back(std::move(element));
    g->materials.push_back(std::move(material));
    return g;
}

inline std::shared_ptr<scenegraph::Node> quadNode(std::shared_ptr<scenegraph::Material> material, double half = 1,
                                                  const Vec3& position = {}) {
    auto node = scenegraph::Node::make("quad");
    node->setGeometry(geometryOf(quadElement(half), std::move(material)));
    // The position moves the node; the vertices stay centred on it.
    node->setPosition(position);
    return node;
}

// A camera node on +z at `distance` looking at the origin.
inline std::shared_ptr<scenegraph::Node> cameraNode(bool orthographic, double scaleOrFov, double distance = 5) {
    // scaleOrFov is the orthographic half height when orthographic and the vertical field of view
    // in degrees otherwise. Near 0.1 and far 100 keep test scenes a few units away well inside the
    // depth range.
    auto camera = std::make_shared<scenegraph::Camera>();
    camera->usesOrthographicProjection = orthographic;
    if (orthographic)
        camera->orthographicScale = scaleOrFov;
    else
        camera->yFov = scaleOrFov;
    camera->zNear = 0.1;
    camera->zFar = 100;
    auto node = scenegraph::Node::make("camera");
    node->setCamera(camera);
    node->setPosition({0, 0, distance});
    return node;
}

// Aborts rather than reporting, since every later check in the test would otherwise measure an
// incomplete scene.
inline void add(const std::shared_ptr<scenegraph::Node>& parent, std::shared_ptr<scenegraph::Node> child) {
    auto added = parent->addChild(std::move(child));
    if (!added) std::abort();
}

struct Rgba {
    int r, g, b, a;
};
// pixel(x, y) points at four bytes: red, green, blue, alpha. They are widened to int so that sums
// and printed values are numbers rather than characters.
inline Rgba at(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Columns [first, last] of row y whose alpha is above 127; first = -1 when none.
struct Span {
    int first = -1, last = -1;
    // Empty spans have width 0; otherwise first and last are inclusive, so pixels 16 to 47 give
    // 32.
    int width() const { return first < 0 ? 0 : last - first + 1; }
};
// Only the outermost opaque pixels are kept, so gaps inside the span go unseen. Alpha above 127
// counts a pixel that is at least half covered.
inline Span opaqueSpanInRow(const RasterImage& image, std::uint32_t y) {
    Span s;
    for (std::uint32_t x = 0; x < image.width; ++x)
        if (image.pixel(x, y)[3] > 127) {
            if (s.first < 0) s.first = static_cast<int>(x);
            s.last = static_cast<int>(x);
        }
    return s;
}
inline Span opaqueSpanInColumn(const RasterImage& image, std::uint32_t x) {
    Span s;
    for (std::uint32_t y = 0; y < image.height; ++y)
        if (image.pixel(x, y)[3] > 127) {
            if (s.first < 0) s.first = static_cast<int>(y);
            s.last = static_cast<int>(y);
        }
    return s;
}

// Writes `image` to $ORVALIS_RENDER_TEST_OUTPUT/<name>.png when that variable is set, to look at.
void dumpImage(const RasterImage& image, const std::string& name);

}  // namespace orvalis::render::test
