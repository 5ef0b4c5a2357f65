/*
 * Tests deformElement, which returns a geometry element whose positions and normals are changed by
 * weighted morph targets and then by skinning against a list of joint matrices. Every test starts
 * from two vertices, (1, 0, 0) and (0, 1, 0), both with normal +z. It reads the flat output
 * arrays, where vertex i component c sits at index 3i + c. Skins are given as four-component joint
 * and weight sources, one group of four per vertex.
 */
#include <gtest/gtest.h>

#include "platform/render/internal/MeshDeformer.h"

namespace orvalis::render {
namespace {

using scenegraph::Mat4;
using scenegraph::Vec3;

// Sources are {components per vertex, flat values}: two vertices of three floats each.
scenegraph::GeometryElement twoVertices() {
    scenegraph::GeometryElement e;
    e.positions = {3, {1, 0, 0, 0, 1, 0}};
    e.normals = {3, {0, 0, 1, 0, 0, 1}};
    return e;
}

// Target a moves vertex 0 by +1 in x at weight 0.5, giving 1 + 0.5 = 1.5. Target b moves vertex 1
// by +2 in y at weight 0.25, giving 1 + 0.5 = 1.5. Neither target has normals, so normal z stays
// 1.
TEST(MeshDeformer, MorphTargetsAddWeightedDisplacements) {
    auto e = twoVertices();
    scenegraph::MorphTarget a{{3, {1, 0, 0, 0, 0, 0}}, {}, {}};
    scenegraph::MorphTarget b{{3, {0, 0, 0, 0, 2, 0}}, {}, {}};
    const auto out = deformElement(e, {a, b}, {0.5, 0.25}, {});
    EXPECT_FLOAT_EQ(out.positions[0], 1.5f);
    EXPECT_FLOAT_EQ(out.positions[4], 1.5f);
    EXPECT_FLOAT_EQ(out.normals[2], 1.0f) << "targets without normals leave them";
}

TEST(MeshDeformer, SkinningBlendsJointMatricesAfterMorphing) {
    auto e = twoVertices();
    // Vertex 0 uses joints 0 and 1 and vertex 1 uses joint 1 alone; the weights below give 0.5 and
    // 0.5 for vertex 0 and 1 for vertex 1.
    e.joints.push_back({4, {0, 1, 0, 0, 1, 0, 0, 0}});
    e.weights.push_back({4, {0.5, 0.5, 0, 0, 1, 0, 0, 0}});
    const std::vector<Mat4> joints = {Mat4::translation({2, 0, 0}), Mat4::translation({0, 0, 4})};
    scenegraph::MorphTarget up{{3, {0, 1, 0, 0, 0, 0}}, {}, {}};
    // The target has no displacement for vertex 1, so it ends at (0, 1, 0) + (0, 0, 4).
    const auto out = deformElement(e, {up}, {1.0}, joints);
    // Vertex 0: morphed to (1, 1, 0), then half +2 x and half +4 z.
    EXPECT_FLOAT_EQ(out.positions[0], 2.0f);
    EXPECT_FLOAT_EQ(out.positions[1], 1.0f);
    EXPECT_FLOAT_EQ(out.positions[2], 2.0f);
    // Vertex 1: fully on joint 1.
    EXPECT_FLOAT_EQ(out.positions[3], 0.0f);
    EXPECT_FLOAT_EQ(out.positions[5], 4.0f);
}

// Weights are rescaled to sum to one. Vertex 0's 0.4 and 0.4 become 0.5 each, so it moves half of
// +2 x and half of +4 z, to (2, 0, 2). Vertex 1's single 0.5 on joint 0 becomes 1, taking it to
// (2, 1, 0).
TEST(MeshDeformer, WeightsThatDoNotSumToOneAreScaledToOne) {
    auto e = twoVertices();
    e.joints.push_back({4, {0, 1, 0, 0, 0, 0, 0, 0}});
    e.weights.push_back({4, {0.4f, 0.4f, 0, 0, 0.5f, 0, 0, 0}});
    const std::vector<Mat4> joints = {Mat4::translation({2, 0, 0}), Mat4::translation({0, 0, 4})};
    const auto out = deformElement(e, {}, {}, joints);
    EXPECT_FLOAT_EQ(out.positions[0], 2.0f);  // (1, 0, 0) half +2 x, half +4 z
    EXPECT_FLOAT_EQ(out.positions[2], 2.0f);
    EXPECT_FLOAT_EQ(out.positions[3], 2.0f) << "a single joint at half weight moves the vertex fully";
    EXPECT_FLOAT_EQ(out.positions[4], 1.0f);
}

// Vertex 0 names joints 7 and −1 while only one matrix is given, so neither index is usable.
// Vertex 1 names joint 0 but with a NaN weight. Both vertices are expected to keep their
// positions.
TEST(MeshDeformer, BadJointIndicesAndWeightsAreIgnored) {
    auto e = twoVertices();
    e.joints.push_back({4, {7, -1, 0, 0, 0, 0, 0, 0}});
    e.weights.push_back({4, {1, 1, 0, 0, std::nanf(""), 0, 0, 0}});
    const auto out = deformElement(e, {}, {}, {Mat4::translation({5, 0, 0})});
    EXPECT_FLOAT_EQ(out.positions[0], 1.0f) << "no usable joint: the vertex stays";
    EXPECT_FLOAT_EQ(out.positions[3], 0.0f);

    e.weights[0].data.resize(4);  // shorter than the vertices: the skin is not applied
    const auto unskinned = deformElement(e, {}, {}, {Mat4::translation({5, 0, 0})});
    EXPECT_FLOAT_EQ(unskinned.positions[0], 1.0f);
}

}  // namespace
}  // namespace orvalis::render
