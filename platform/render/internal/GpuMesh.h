#pragma once
// One geometry element on the GPU: a vertex array with its buffers, uploaded once. A mesh
// made for a skinned or morphed node keeps positions, normals and tangents in a buffer of
// their own that is refilled with the deformed values each frame.
// Used on the thread where its context is current.

#include <cstddef>
#include <vector>

#include "platform/render/internal/GlHandle.h"
#include "platform/scenegraph/Geometry.h"

namespace orvalis::render {

class GpuMesh {
public:
    // Uploads `element`. Sources shorter than the positions are left out (the attribute then
    // takes a constant); an element whose indices point past its vertices draws nothing.
    explicit GpuMesh(const scenegraph::GeometryElement& element, bool deformable);

    // Replaces positions, normals and tangents (3, 3 and 4 floats per vertex; normals and
    // tangents may be empty when the element has none). Only for deformable meshes.
    void updateDeformed(const std::vector<float>& positions, const std::vector<float>& normals,
                        const std::vector<float>& tangents);

    // Binds the vertex array and sets the constant values of absent attributes.
    void bind() const;
    // Sets the constant values of the attributes not read from arrays (`arrays`: bit per
    // AttributeLocation, as attributeArrays() gives).
    static void setAbsentAttributes(unsigned arrays);
    // Reads the instance transforms (16 floats, column by column, per instance) from the
    // buffer bound to GL_ARRAY_BUFFER, one transform per instance.
    static void readInstanceTransformsFromBoundBuffer();
    // Draws `instances` copies (instance transforms must already be bound when above 1).
    void draw(GLsizei instances) const;

    bool drawable() const { return count_ > 0; }
    GLenum mode() const { return mode_; }
    bool hasNormals() const { return hasNormals_; }
    bool hasTangents() const { return hasTangents_; }
    bool hasColors() const { return hasColors_; }
    bool indexed() const { return indexed_; }
    // Bit per AttributeLocation that the vertex array reads from a buffer.
    unsigned attributeArrays() const;
    GLuint vertexArray() const { return vertexArray_.get(); }
    // The middle of the vertices' box (after the last deformation), in the mesh's space.
    const scenegraph::Vec3& center() const { return center_; }

private:
    GlVertexArray vertexArray_;
    std::vector<GlBuffer> buffers_;
    GlBuffer deformed_;  // positions | normals | tangents, for deformable meshes
    GlBuffer indices_;
    GLenum mode_ = GL_TRIANGLES;
    GLsizei count_ = 0;
    bool indexed_ = false;
    std::size_t vertexCount_ = 0;
    bool hasNormals_ = false;
    bool hasTangents_ = false;
    bool hasTexcoord0_ = false;
    bool hasTexcoord1_ = false;
    bool hasColors_ = false;
    scenegraph::Vec3 center_;
};

}  // namespace orvalis::render
