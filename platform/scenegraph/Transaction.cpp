/*
 * Keeps a per-thread stack of open transactions. begin pushes an entry, commit pops the top one
 * and posts its completion to the main queue, and the setters and readers touch only the top
 * entry. Duration and timing are stored and read back here but not applied to any change.
 */
#include "platform/scenegraph/Transaction.h"

#include <vector>

#include "platform/foundation/Dispatch.h"

namespace orvalis::scenegraph {

namespace {

struct OpenTransaction {
    double duration = 0;
    TimingFunction timing = TimingFunction::Default;
    std::function<void()> completion;
};

std::vector<OpenTransaction>& openTransactions() {
    // thread_local gives each thread its own nesting, so transactions on different threads never
    // see each other.
    thread_local std::vector<OpenTransaction> stack;
    return stack;
}

}  // namespace

void Transaction::begin() { openTransactions().emplace_back(); }

void Transaction::commit() {
    auto& stack = openTransactions();
    if (stack.empty()) return;
    // The completion is moved out before pop_back destroys the entry that holds it.
    std::function<void()> completion = std::move(stack.back().completion);
    stack.pop_back();
    // Changes took effect when they were made, so the completion may follow at once.
    if (completion) dispatch::mainQueue().async(std::move(completion));
}

void Transaction::setAnimationDuration(double seconds) {
    if (auto& stack = openTransactions(); !stack.empty()) stack.back().duration = seconds;
}

double Transaction::animationDuration() {
    const auto& stack = openTransactions();
    return stack.empty() ? 0.0 : stack.back().duration;
}

void Transaction::setTimingFunction(TimingFunction function) {
    if (auto& stack = openTransactions(); !stack.empty()) stack.back().timing = function;
}

TimingFunction Transaction::timingFunction() {
    const auto& stack = openTransactions();
    return stack.empty() ? TimingFunction::Default : stack.back().timing;
}

void Transaction::setCompletionBlock(std::function<void()> completion) {
    auto& stack = openTransactions();
    if (stack.empty()) {
        // With no open transaction there is nothing to attach the completion to, so it is posted
        // at once.
        if (completion) dispatch::mainQueue().async(std::move(completion));
        return;
    }
    stack.back().completion = std::move(completion);
}

}  // namespace orvalis::scenegraph
