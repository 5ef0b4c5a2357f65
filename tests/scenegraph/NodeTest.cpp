#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestGeometry.h"
#include "TestMath.h"
#include "platform/scenegraph/Scene.h"

namespace orvalis::scenegraph {
namespace {


std::shared_ptr<Node> child(const std::shared_ptr<Node>& parent, const std::string& name) {
    auto node = Node::make(name);
    EXPECT_TRUE(parent->addChild(node).has_value());
    return node;
}

// ---- hierarchy -----------------------------------------------------------------------

TEST(NodeHierarchyTest, AddAndRemoveKeepParentAndChildrenInStep) {
    auto root = Node::make("root");
    auto a = child(root, "a");
    auto b = child(root, "b");
    EXPECT_EQ(a->parent(), root);
    ASSERT_EQ(root->children().size(), 2u);
    EXPECT_EQ(root->children()[1], b);

    a->removeFromParentNode();
    EXPECT_EQ(a->parent(), nullptr);
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(root->children()[0], b);
    a->removeFromParentNode();  // no parent: nothing happens
    EXPECT_TRUE(root->addChild(a).has_value());  // free again, so it may be added
}

TEST(NodeHierarchyTest, RefusesNodesThatWouldBreakTheTree) {
    auto root = Node::make("root");
    auto a = child(root, "a");
    auto b = child(a, "b");
    auto other = Node::make("other");

    EXPECT_FALSE(other->addChild(b).has_value());      // b has a parent already
    EXPECT_FALSE(b->addChild(root).has_value());       // an ancestor: a cycle
    EXPECT_FALSE(root->addChild(root).has_value());    // itself
    EXPECT_FALSE(root->addChild(nullptr).has_value());
    const Status refused = b->addChild(root);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().domain, "orvalis.scenegraph");
    EXPECT_FALSE(refused.error().message.empty());
    // Nothing changed.
    EXPECT_EQ(b->parent(), a);
    EXPECT_TRUE(b->children().empty());
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->children().size(), 1u);
}

TEST(NodeHierarchyTest, ParentIsWeakSoATreeIsFreed) {
    std::weak_ptr<Node> weakChild;
    std::weak_ptr<Node> weakRoot;
    {
        auto root = Node::make();
        auto c = child(root, "c");
        weakChild = c;
        weakRoot = root;
    }
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_TRUE(weakChild.expired());
}

TEST(NodeHierarchyTest, WalkVisitsNodeThenDescendantsDepthFirst) {
    auto root = Node::make("root");
    auto a = child(root, "a");
    child(a, "a1");
    child(a, "a2");
    child(root, "b");
    std::vector<std::string> seen;
    root->walk([&](Node& n) { seen.push_back(n.name()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"root", "a", "a1", "a2", "b"}));
    seen.clear();
    const Node& constA = *a;
    constA.walk([&](const Node& n) { seen.push_back(n.name()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a1", "a2"}));
}

TEST(NodeHierarchyTest, ChildLookupByNameDirectOrWholeSubtree) {
    auto root = Node::make("root");
    auto a = child(root, "a");
    auto deepTarget = child(a, "target");
    auto b = child(root, "b");
    auto laterTarget = child(b, "target");

    EXPECT_EQ(root->childNode("target", false), nullptr);         // not a direct child
    EXPECT_EQ(root->childNode("target", true), deepTarget);       // first match, depth first
    EXPECT_EQ(root->childNode("b", false), b);
    EXPECT_EQ(root->childNode("root", true), nullptr);            // the node itself is not its child
    EXPECT_EQ(b->childNode("target", true), laterTarget);
    EXPECT_EQ(root->childNode("missing", true), nullptr);
}

TEST(NodeHierarchyTest, VeryDeepTreeIsWalkedMeasuredAndFreedWithoutRecursion) {
    // A hostile file may nest nodes as deep as it likes; nothing may recurse per level.
    constexpr int kDepth = 100000;
    std::weak_ptr<Node> weakLeaf;
    {
        auto root = Node::make("root");
        std::shared_ptr<Node> tip = root;
        for (int i = 0; i < kDepth; ++i) {
            auto next = Node::make(i == kDepth - 1 ? "leaf" : "n");
            next->setPosition({0, 1, 0});
            ASSERT_TRUE(tip->addChild(next).has_value());
            tip = next;
        }
        tip->setGeometry(boxGeometry({0, 0, 0}, {1, 1, 1}));
        weakLeaf = tip;
        int count = 0;
        root->walk([&](Node&) { ++count; });
        EXPECT_EQ(count, kDepth + 1);
        EXPECT_EQ(root->childNode("leaf", true), tip);
        const BoundingBox box = root->boundingBox();
        expectNear(box.min, {0, kDepth, 0});
        expectNear(box.max, {1, kDepth + 1, 1});
        EXPECT_FALSE(tip->addChild(root).has_value());  // still refused at depth
    }
    EXPECT_TRUE(weakLeaf.expired());
}

// ---- transforms ----------------------------------------------------------------------

TEST(NodeTransformTest, WorldTransformChainsParents) {
    auto root = Node::make();
    auto a = child(root, "a");
    auto b = child(a, "b");
    a->setPosition({10, 0, 0});
    a->setOrientation(Quat::fromAxisAngle({0, 1, 0}, std::numbers::pi / 2));  // +x turns to -z
    a->setScale({2, 2, 2});
    b->setPosition({1, 0, 0});
    expectNear(b->worldPosition(), {10, 0, -2});
    expectNear(b->worldTransform().transformPoint({0, 1, 0}), {10, 2, -2});
    expectNear(a->worldPosition(), {10, 0, 0});
}

TEST(NodeTransformTest, SetTransformKeepsTheMatrixAndItsParts) {
    auto node = Node::make();
    Mat4 m = Mat4::fromTRS({1, 2, 3}, Quat::fromAxisAngle({1, 0, 0}, 0.3), {1, 2, 3});
    node->setTransform(m);
    EXPECT_EQ(node->transform(), m);
    expectNear(node->position(), {1, 2, 3});
    expectNear(node->scale(), {1, 2, 3});
    expectSameRotation(node->orientation(), Quat::fromAxisAngle({1, 0, 0}, 0.3));
    node->setPosition({0, 0, 0});  // a part set: the transform is recomposed
    expectNear(node->transform().translationPart(), {0, 0, 0});
    expectNear(node->transform().transformVector({0, 1, 0}), Quat::fromAxisAngle({1, 0, 0}, 0.3).rotate({0, 2, 0}));
}

TEST(NodeTransformTest, ConvertPositionBetweenNodesAndWorld) {
    auto root = Node::make();
    auto a = child(root, "a");
    auto b = child(root, "b");
    a->setPosition({5, 0, 0});
    b->setPosition({0, 3, 0});
    b->setOrientation(Quat::fromAxisAngle({0, 0, 1}, std::numbers::pi / 2));  // b's +x is world +y
    expectNear(a->convertPosition({0, 0, 0}, b.get()), {-5, 3, 0});
    expectNear(b->convertPosition({0, 4, 0}, nullptr), {1, 0, 0});  // world point, b's space
    expectNear(root->convertPosition({1, 0, 0}, b.get()), {0, 4, 0});
    expectNear(a->convertPosition({7, 8, 9}, a.get()), {7, 8, 9});
}

// -z of the node towards the target.
Vec3 forwardOf(const Node& node) { return node.worldTransform().transformVector({0, 0, -1}).normalized(); }
Vec3 upOf(const Node& node) { return node.worldTransform().transformVector({0, 1, 0}).normalized(); }

TEST(NodeLookAtTest, TurnsMinusZTowardsThePointWithYUp) {
    const struct {
        Vec3 eye, target;
    } cases[] = {{{0, 0, 5}, {0, 0, 0}}, {{3, 4, 5}, {-1, 0, 2}}, {{-10, 2, 0}, {10, -2, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << "," << c.eye.y << "," << c.eye.z);
        auto node = Node::make();
        node->setPosition(c.eye);
        node->setScale({2, 2, 2});
        node->lookAt(c.target);
        expectNear(forwardOf(*node), (c.target - c.eye).normalized());
        // Level: the node's x axis stays horizontal and its up has a positive y.
        EXPECT_NEAR(node->worldTransform().transformVector({1, 0, 0}).y, 0.0, 1e-9);
        EXPECT_GT(upOf(*node).y, 0.0);
        expectNear(node->position(), c.eye);
        expectNear(node->scale(), {2, 2, 2});
    }
}

TEST(NodeLookAtTest, StraightDownOrUpKeepsMinusZAtTheTop) {
    for (const double dy : {-1.0, 1.0}) {
        auto node = Node::make();
        node->setPosition({1, 0, 1});
        node->lookAt({1, dy * 10, 1});
        expectNear(forwardOf(*node), {0, dy, 0});
        expectNear(upOf(*node), {0, 0, -1});
        EXPECT_TRUE(node->orientation().length() > 0.999);
    }
}

TEST(NodeLookAtTest, WorksUnderATurnedParentAndIgnoresItsOwnPosition) {
    auto root = Node::make();
    auto parent = child(root, "parent");
    parent->setPosition({0, 0, 4});
    parent->setOrientation(Quat::fromAxisAngle({0, 1, 1}, 1.2));
    auto eye = child(parent, "eye");
    eye->setPosition({1, 2, 3});
    const Vec3 target{-3, 1, 7};
    eye->lookAt(target);
    expectNear(forwardOf(*eye), (target - eye->worldPosition()).normalized());

    const Quat before = eye->orientation();
    eye->lookAt(eye->worldPosition());  // no direction: unchanged
    EXPECT_EQ(eye->orientation(), before);
}

// ---- bounding boxes ------------------------------------------------------------------

TEST(NodeBoundingBoxTest, EmptyNodeHasZeroBoxAtOrigin) {
    auto node = Node::make();
    node->setPosition({4, 5, 6});
    child(node, "empty child")->setPosition({1, 1, 1});
    EXPECT_EQ(node->boundingBox(), (BoundingBox{{0, 0, 0}, {0, 0, 0}}));
    node->setGeometry(std::make_shared<Geometry>());  // geometry without vertices
    EXPECT_EQ(node->boundingBox(), (BoundingBox{{0, 0, 0}, {0, 0, 0}}));
}

TEST(NodeBoundingBoxTest, CoversOwnGeometryAndTransformedDescendants) {
    auto root = Node::make();
    root->setPosition({100, 0, 0});  // the node's own transform does not enter its own box
    root->setGeometry(boxGeometry({-1, -1, -1}, {1, 1, 1}));
    auto a = child(root, "a");
    a->setPosition({10, 0, 0});
    auto b = child(a, "b");  // no geometry on a: only b's counts
    b->setPosition({0, 5, 0});
    b->setScale({2, 2, 2});
    b->setGeometry(boxGeometry({0, 0, 0}, {1, 1, 1}));
    const BoundingBox box = root->boundingBox();
    expectNear(box.min, {-1, -1, -1});
    expectNear(box.max, {12, 7, 2});
    // A node with content only below it does not include its own origin.
    const BoundingBox aBox = a->boundingBox();
    expectNear(aBox.min, {0, 5, 0});
    expectNear(aBox.max, {2, 7, 2});
}

TEST(NodeBoundingBoxTest, RotatedChildContributesItsTurnedBox) {
    auto root = Node::make();
    auto c = child(root, "c");
    c->setGeometry(boxGeometry({-1, -1, -1}, {1, 1, 1}));
    c->setOrientation(Quat::fromAxisAngle({0, 0, 1}, std::numbers::pi / 4));
    c->setHidden(true);  // hidden nodes count too
    const BoundingBox box = root->boundingBox();
    expectNear(box.min, {-std::sqrt(2.0), -std::sqrt(2.0), -1});
    expectNear(box.max, {std::sqrt(2.0), std::sqrt(2.0), 1});
}

TEST(NodeBoundingBoxTest, CoversEveryGpuInstance) {
    auto node = Node::make();
    node->setGeometry(boxGeometry({-1, -1, -1}, {1, 1, 1}));
    node->setInstanceTransforms({Mat4::translation({10, 0, 0}), Mat4::translation({0, 0, -20}),
                                 Mat4::scaling({3, 1, 1})});
    const BoundingBox box = node->boundingBox();
    expectNear(box.min, {-3, -1, -21});
    expectNear(box.max, {11, 1, 1});
    // The parent sees the instances too.
    auto root = Node::make();
    ASSERT_TRUE(root->addChild(node).has_value());
    node->setPosition({0, 100, 0});
    expectNear(root->boundingBox().max, {11, 101, 1});
}

// Stored positions of a quantized skinned mesh are integers; the inverse bind matrix folds
// in their scale. The box is that of the mesh as drawn: skinned by the joints' model
// transforms after morphing with the model weights, in the skinned node's own space.
TEST(NodeBoundingBoxTest, SkinnedGeometryCountsAsDrawnInTheModelPose) {
    auto root = Node::make();
    auto mesh = child(root, "mesh");
    mesh->setPosition({0, 0, 5});  // a skinned mesh is placed by its joints, not by its node
    auto joint = child(root, "joint");
    joint->setPosition({10, 0, 0});

    auto geometry = std::make_shared<Geometry>();
    GeometryElement skinned;
    skinned.mode = PrimitiveMode::Triangles;
    skinned.positions = {3, {0, 0, 0, 65535, 0, 0, 0, 65535, 0}};
    // Vertex 1's weight is not normalised; vertex 2 also names a joint that does not exist.
    skinned.joints = {{4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0}}};
    skinned.weights = {{4, {1, 0, 0, 0, 0.5f, 0, 0, 0, 1, 1, 0, 0}}};
    geometry->elements.push_back(skinned);
    GeometryElement plain;  // no skin data: drawn with the node's transform, as stored
    plain.positions = {3, {0, 0, 0, 1, 1, 1}};
    geometry->elements.push_back(plain);
    mesh->setGeometry(geometry);

    auto skinner = std::make_shared<Skinner>();
    skinner->joints = {joint};
    skinner->inverseBindMatrices = {Mat4::scaling({2.0 / 65535, 2.0 / 65535, 2.0 / 65535})};
    mesh->setSkinner(skinner);

    // Drawn: (10, 0, 0), (12, 0, 0), (10, 2, 0) in world space.
    expectNear(mesh->boundingBox().min, {0, 0, -5});
    expectNear(mesh->boundingBox().max, {12, 2, 1});
    expectNear(root->boundingBox().min, {0, 0, 0});
    expectNear(root->boundingBox().max, {12, 2, 6});

    // Morphed with the model weights before skinning: vertex 1 moves one more stored unit
    // span along x (weight 1 of a 65535 step), so x reaches 14.
    auto morpher = std::make_shared<Morpher>();
    MorphTarget target;
    target.positions = {3, {0, 0, 0, 65535, 0, 0, 0, 0, 0}};
    morpher->targets = {{target}, {}};
    morpher->weights = {1};
    mesh->setMorpher(morpher);
    expectNear(root->boundingBox().max, {14, 2, 6});

    // Without its joints the skin draws nothing skinned: the stored box stands in.
    mesh->setMorpher(nullptr);
    skinner->joints.clear();
    expectNear(mesh->boundingBox().max, {65535, 65535, 1});
}

TEST(GeometryTest, BoxSkipsNonFinitePositionsAndCyclesMaterials) {
    auto geometry = pointsGeometry({{1, 2, 3}, {std::numeric_limits<double>::infinity(), 0, 0}, {-1, 0, 5}});
    BoundingBox box;
    ASSERT_TRUE(geometry->boundingBox(box));
    expectNear(box.min, {-1, 0, 3});
    expectNear(box.max, {1, 2, 5});

    EXPECT_EQ(geometry->materialForElement(0), nullptr);
    auto red = std::make_shared<Material>();
    auto blue = std::make_shared<Material>();
    geometry->materials = {red, blue};
    EXPECT_EQ(geometry->materialForElement(1), blue);
    EXPECT_EQ(geometry->materialForElement(2), red);
}

TEST(SceneTest, NewObjectsHaveThePlatformDefaults) {
    Scene scene;
    ASSERT_NE(scene.rootNode(), nullptr);
    EXPECT_FALSE(scene.isPaused());
    EXPECT_FALSE(scene.background.has_value());
    Camera camera;
    EXPECT_EQ(camera.yFov, 60);
    EXPECT_EQ(camera.zNear, 1);
    EXPECT_EQ(camera.zFar, 100);
    EXPECT_FALSE(camera.usesOrthographicProjection);
    EXPECT_EQ(camera.orthographicScale, 1);
    Light light;
    EXPECT_EQ(light.type, LightType::Omni);
    EXPECT_EQ(light.color, (Vec3{1, 1, 1}));
    EXPECT_EQ(light.intensity, 1000);
    EXPECT_FALSE(light.castsShadow);
    // Setting the light to none removes it.
    scene.rootNode()->setLight(std::make_shared<Light>());
    scene.rootNode()->setLight(nullptr);
    EXPECT_EQ(scene.rootNode()->light(), nullptr);
}

}  // namespace
}  // namespace orvalis::scenegraph
