/*
 * Creates the root node and hands animation to the evaluator, storing the time before it runs.
 */
#include "platform/scenegraph/Scene.h"

#include "platform/scenegraph/internal/AnimationEvaluator.h"

namespace orvalis::scenegraph {

Scene::Scene() : root_(Node::make()) {}

void Scene::applyAnimations(double time) {
    time_ = time;
    AnimationEvaluator::apply(*this, time);
}

bool Scene::isAnimating() const { return !paused_ && AnimationEvaluator::isAnimating(*root_); }

}  // namespace orvalis::scenegraph
