/*
 * Uploads one scene-graph geometry element into a vertex array object and draws it instanced. The
 * vertex array holds buffers for positions, optional normals and tangents, up to two texcoord
 * sets, one colour set and optional indices. A deformable mesh keeps positions, normals and
 * tangents in one streamed buffer that updateDeformed rewrites from CPU-side results, while its
 * other attributes stay static. bind selects the vertex array and gives constant defaults to
 * attributes the element lacks. readInstanceTransformsFromBoundBuffer points the instance-matrix
 * locations at whatever array buffer and vertex array are bound, and draw issues the instanced
 * call.
 */
#include "platform/render/internal/GpuMesh.h"

#include "platform/render/internal/ShaderSources.h"

namespace orvalis::render {
namespace {

GLenum glMode(scenegraph::PrimitiveMode mode) {
    using M = scenegraph::PrimitiveMode;
    switch (mode) {
        case M::Points: return GL_POINTS;
        case M::Lines: return GL_LINES;
        case M::LineLoop: return GL_LINE_LOOP;
        case M::LineStrip: return GL_LINE_STRIP;
        case M::Triangles: return GL_TRIANGLES;
        case M::TriangleStrip: return GL_TRIANGLE_STRIP;
        case M::TriangleFan: return GL_TRIANGLE_FAN;
    }
    // Reached only for a value outside the listed modes; such an element draws as triangles.
    return GL_TRIANGLES;
}

// E.g. with 4 vertices, a set of 3-component normals passes only if it holds at least 4 entries. A
// set with another component count fails, and so does every set when there are no vertices.
bool usable(const scenegraph::VertexSource& source, int components, std::size_t vertexCount) {
    return source.components == components && source.count() >= vertexCount && vertexCount > 0;
}

// Leaves the new buffer bound to GL_ARRAY_BUFFER, and the pointAttribute call that follows relies
// on this: the vertex array records whichever buffer is bound when the pointer is set.
GlBuffer uploadArray(const float* data, std::size_t floats, GLenum usage) {
    GlBuffer buffer = makeBuffer();
    glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), data, usage);
    return buffer;
}

void pointAttribute(GLuint location, int components, std::size_t byteOffset) {
    glEnableVertexAttribArray(location);
    // Stride 0 means tightly packed. byteOffset is an offset into the bound array buffer, not a
    // pointer.
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(byteOffset));
}

// Midpoint of the axis-aligned bounds of count xyz triples; e.g. x values -1 and 3 give a centre x
// of 1. An empty list gives a default Vec3.
scenegraph::Vec3 boxCenter(const float* positions, std::size_t count) {
    if (count == 0) return {};
    scenegraph::BoundingBox box{{positions[0], positions[1], positions[2]}, {positions[0], positions[1], positions[2]}};
    for (std::size_t i = 1; i < count; ++i) box.include({positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]});
    return (box.min + box.max) * 0.5;
}

}  // namespace

GpuMesh::GpuMesh(const scenegraph::GeometryElement& element, bool deformable) {
    mode_ = glMode(element.mode);
    vertexCount_ = element.vertexCount();
    // Without three-component positions or without any vertex, no vertex array or buffers are
    // made, and attributeArrays reports 0.
    if (element.positions.components != 3 || vertexCount_ == 0) return;
    for (std::uint32_t index : element.indices)
        if (index >= vertexCount_) return;  // malformed: draw nothing rather than read past the buffers

    center_ = boxCenter(element.positions.data.data(), vertexCount_);
    vertexArray_ = makeVertexArray();
    glBindVertexArray(vertexArray_.get());

    hasNormals_ = usable(element.normals, 3, vertexCount_);
    hasTangents_ = usable(element.tangents, 4, vertexCount_);
    if (deformable) {
        deformed_ = makeBuffer();
        glBindBuffer(GL_ARRAY_BUFFER, deformed_.get());
        // One buffer of 10 floats per vertex: all positions, then all normals, then all tangents.
        // E.g. 100 vertices put normals at byte 1200 and tangents at byte 2400. Space for normals
        // and tangents is reserved even when the element has none.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount_ * 10 * sizeof(float)), nullptr,
                     GL_STREAM_DRAW);
        pointAttribute(kAttributePosition, 3, 0);
        if (hasNormals_) pointAttribute(kAttributeNormal, 3, vertexCount_ * 3 * sizeof(float));
        if (hasTangents_) pointAttribute(kAttributeTangent, 4, vertexCount_ * 6 * sizeof(float));
    } else {
        buffers_.push_back(uploadArray(element.positions.data.data(), vertexCount_ * 3, GL_STATIC_DRAW));
        pointAttribute(kAttributePosition, 3, 0);
        if (hasNormals_) {
            buffers_.push_back(uploadArray(element.normals.data.data(), vertexCount_ * 3, GL_STATIC_DRAW));
            pointAttribute(kAttributeNormal, 3, 0);
        }
        if (hasTangents_) {
            buffers_.push_back(uploadArray(element.tangents.data.data(), vertexCount_ * 4, GL_STATIC_DRAW));
            pointAttribute(kAttributeTangent, 4, 0);
        }
    }
    const GLuint texcoordLocations[2] = {kAttributeTexcoord0, kAttributeTexcoord1};
    // Only the first two texcoord sets are read. An unusable set 0 does not stop set 1 from being
    // used.
    for (std::size_t set = 0; set < 2 && set < element.texcoords.size(); ++set) {
        if (!usable(element.texcoords[set], 2, vertexCount_)) continue;
        buffers_.push_back(uploadArray(element.texcoords[set].data.data(), vertexCount_ * 2, GL_STATIC_DRAW));
        pointAttribute(texcoordLocations[set], 2, 0);
        (set == 0 ? hasTexcoord0_ : hasTexcoord1_) = true;
    }
    // Only the first colour set is used, and only with four components per vertex.
    if (!element.colors.empty() && usable(element.colors[0], 4, vertexCount_)) {
        buffers_.push_back(uploadArray(element.colors[0].data.data(), vertexCount_ * 4, GL_STATIC_DRAW));
        pointAttribute(kAttributeColor, 4, 0);
        hasColors_ = true;
    }
    if (!element.indices.empty()) {
        indices_ = makeBuffer();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.get());
        // The element-array binding is stored in the vertex array, so it is set while that array
        // is bound.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(element.indices.size() * sizeof(std::uint32_t)),
                     element.indices.data(), GL_STATIC_DRAW);
        indexed_ = true;
        count_ = static_cast<GLsizei>(element.indices.size());
    } else {
        count_ = static_cast<GLsizei>(vertexCount_);
    }
    // The vertex array is unbound before the array buffer, so the element-array binding stays
    // recorded in it. The array-buffer binding is not vertex-array state, so clearing it does not
    // touch the attribute pointers.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    if (!deformable) return;
    // Start from the stored shape so that a frame that deforms nothing still draws it.
    updateDeformed(element.positions.data, hasNormals_ ? element.normals.data : std::vector<float>{},
                   hasTangents_ ? element.tangents.data : std::vector<float>{});
}

void GpuMesh::updateDeformed(const std::vector<float>& positions, const std::vector<float>& normals,
                             const std::vector<float>& tangents) {
    // Static meshes have no deformed buffer, so for them this does nothing.
    if (!deformed_) return;
    glBindBuffer(GL_ARRAY_BUFFER, deformed_.get());
    const std::size_t n = vertexCount_;
    // Each part is written only when the input covers every vertex; a short or empty vector leaves
    // that part as last written. The centre follows the new positions.
    if (positions.size() >= n * 3) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * 3 * sizeof(float)), positions.data());
        center_ = boxCenter(positions.data(), n);
    }
    if (hasNormals_ && normals.size() >= n * 3)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(n * 3 * sizeof(float)),
                        static_cast<GLsizeiptr>(n * 3 * sizeof(float)), normals.data());
    if (hasTangents_ && tangents.size() >= n * 4)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(n * 6 * sizeof(float)),
                        static_cast<GLsizeiptr>(n * 4 * sizeof(float)), tangents.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

unsigned GpuMesh::attributeArrays() const {
    if (!vertexArray_) return 0;
    // One bit per attribute location that has a per-vertex array. Position is always set once a
    // vertex array exists.
    return 1u << kAttributePosition | (hasNormals_ ? 1u << kAttributeNormal : 0) |
           (hasTangents_ ? 1u << kAttributeTangent : 0) | (hasTexcoord0_ ? 1u << kAttributeTexcoord0 : 0) |
           (hasTexcoord1_ ? 1u << kAttributeTexcoord1 : 0) | (hasColors_ ? 1u << kAttributeColor : 0);
}

void GpuMesh::bind() const {
    glBindVertexArray(vertexArray_.get());
    setAbsentAttributes(attributeArrays());
}

void GpuMesh::setAbsentAttributes(unsigned arrays) {
    // Constant values of attributes the element lacks (context state, so set per draw).
    const auto absent = [&](AttributeLocation location) { return !((arrays >> location) & 1u); };
    // Defaults: normal along +z, tangent along +x with w of 1, texcoords at the origin, and colour
    // opaque white.
    if (absent(kAttributeNormal)) glVertexAttrib3f(kAttributeNormal, 0, 0, 1);
    if (absent(kAttributeTangent)) glVertexAttrib4f(kAttributeTangent, 1, 0, 0, 1);
    if (absent(kAttributeTexcoord0)) glVertexAttrib2f(kAttributeTexcoord0, 0, 0);
    if (absent(kAttributeTexcoord1)) glVertexAttrib2f(kAttributeTexcoord1, 0, 0);
    if (absent(kAttributeColor)) glVertexAttrib4f(kAttributeColor, 1, 1, 1, 1);
}

void GpuMesh::readInstanceTransformsFromBoundBuffer() {
    // A 4x4 float matrix per instance, 64 bytes apart, is read as four vec4 columns at four
    // consecutive locations. The divisor of 1 advances them once per instance instead of once per
    // vertex.
    for (GLuint column = 0; column < 4; ++column) {
        const GLuint location = kAttributeInstance0 + column;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                              reinterpret_cast<const void*>(column * 4 * sizeof(float)));
        glVertexAttribDivisor(location, 1);
    }
}

void GpuMesh::draw(GLsizei instances) const {
    // Nothing is drawn for an empty mesh or zero instances. Indexed meshes read 32-bit indices
    // from the element buffer recorded in the vertex array.
    if (count_ <= 0 || instances <= 0) return;
    if (indexed_)
        glDrawElementsInstanced(mode_, count_, GL_UNSIGNED_INT, nullptr, instances);
    else
        glDrawArraysInstanced(mode_, 0, count_, instances);
}

}  // namespace orvalis::render
