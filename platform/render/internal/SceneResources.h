#pragma once
// The GPU objects of the scene being drawn: one mesh per geometry element (shared by every
// node that shows the geometry), one deformable mesh per skinned or morphed node and
// element, and the textures of the scene's images. Made on first use, kept while the scene
// is drawn, and freed together (clear(), or the destructor) with the context current.
// Used on the thread where its context is current.

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/render/internal/Frame.h"
#include "platform/render/internal/GpuMesh.h"
#include "platform/render/internal/TextureCache.h"

namespace orvalis::render {

class SceneResources {
public:
    SceneResources() = default;
    // The meshes go first, as in clear(): they hold the scene's geometry and with it its
    // images, which the texture cache would take for images still shown elsewhere and read
    // back from the GPU.
    ~SceneResources() { clear(); }
    SceneResources(const SceneResources&) = delete;
    SceneResources& operator=(const SceneResources&) = delete;

    // The mesh to draw for `draw`, with skinning and morphing applied for this frame (done
    // again only when the joints or weights changed); none when the element has nothing to draw.
    GpuMesh* meshFor(const FrameDraw& draw);

    TextureCache& textures() { return textures_; }
    std::size_t meshCount() const { return staticMeshes_.size() + deformedMeshes_.size(); }
    void clear();

private:
    struct StaticEntry {
        std::shared_ptr<scenegraph::Geometry> geometry;  // keeps the key's address in use
        std::unique_ptr<GpuMesh> mesh;
    };
    struct DeformedEntry {
        std::weak_ptr<const scenegraph::Node> node;
        std::shared_ptr<scenegraph::Geometry> geometry;
        std::unique_ptr<GpuMesh> mesh;
        // What the mesh's vertices were last deformed with: a frame with the same pose (a
        // still or paused model turned by the camera) needs no new vertices.
        bool deformed = false;
        std::shared_ptr<const scenegraph::Morpher> morpher;  // held, so that its address is not reused
        std::vector<double> weights;
        std::vector<scenegraph::Mat4> joints;
    };
    std::map<std::pair<const scenegraph::Geometry*, std::size_t>, StaticEntry> staticMeshes_;
    std::map<std::pair<const scenegraph::Node*, std::size_t>, DeformedEntry> deformedMeshes_;
    TextureCache textures_;
};

}  // namespace orvalis::render
