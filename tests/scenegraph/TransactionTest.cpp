/*
 * Tests of the transaction stack. Settings made between begin and commit apply to that level only,
 * and a zero duration applies changes at once. Completion blocks are posted to the main queue
 * rather than run inside commit or the setter.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Dispatch.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Transaction.h"

namespace orvalis::scenegraph {
namespace {

TEST(TransactionTest, ChangesApplyAtOnceAndCompletionRunsOnTheMainQueueAfterCommit) {
    // Drains blocks left by earlier tests, so the count checked after commit belongs to this test.
    dispatch::mainQueue().drain();
    auto node = Node::make();
    std::vector<std::string> events;
    Transaction::begin();
    Transaction::setAnimationDuration(0);
    Transaction::setTimingFunction(TimingFunction::Linear);
    EXPECT_EQ(Transaction::timingFunction(), TimingFunction::Linear);
    Transaction::setCompletionBlock([&] { events.push_back("completion x=" + std::to_string(int(node->position().x))); });
    node->setPosition({7, 0, 0});
    EXPECT_EQ(node->position().x, 7);  // no animation: the change is there at once
    EXPECT_TRUE(events.empty());
    Transaction::commit();
    EXPECT_TRUE(events.empty());  // posted, not run inline
    // `drain` returns how many blocks it ran; the completion is the only one.
    EXPECT_EQ(dispatch::mainQueue().drain(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"completion x=7"}));
}

TEST(TransactionTest, NestedTransactionsKeepTheirOwnSettings) {
    dispatch::mainQueue().drain();
    std::vector<int> order;
    Transaction::begin();
    Transaction::setAnimationDuration(0.5);
    Transaction::setCompletionBlock([&] { order.push_back(1); });
    Transaction::begin();
    // A nested begin starts from the default duration, not the outer 0.5.
    EXPECT_EQ(Transaction::animationDuration(), 0);
    Transaction::setAnimationDuration(2);
    Transaction::setCompletionBlock([&] { order.push_back(2); });
    Transaction::commit();
    // Committing the inner level brings back the outer level's settings.
    EXPECT_EQ(Transaction::animationDuration(), 0.5);
    Transaction::commit();
    dispatch::mainQueue().drain();
    // The inner completion was posted at the inner commit, before the outer one, so it ran first.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(TransactionTest, OutsideATransactionSettersDoNothing) {
    dispatch::mainQueue().drain();
    Transaction::commit();  // nothing open: nothing happens
    Transaction::setAnimationDuration(3);
    Transaction::setTimingFunction(TimingFunction::EaseIn);
    EXPECT_EQ(Transaction::animationDuration(), 0);
    EXPECT_EQ(Transaction::timingFunction(), TimingFunction::Default);
    bool ran = false;
    // With no open transaction the block is not dropped: the drain below runs it.
    Transaction::setCompletionBlock([&] { ran = true; });
    dispatch::mainQueue().drain();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace orvalis::scenegraph
