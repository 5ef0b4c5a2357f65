#pragma once
// Groups scene changes: begin, set the duration, timing function and completion, commit.
// Changes take effect as they are made (a transaction never animates them); the
// completion is posted to the main queue at commit, after the changes it covers.
// Transactions nest per thread; each commit closes the innermost open one. Any thread.

#include <functional>

namespace orvalis::scenegraph {

enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

class Transaction {
public:
    static void begin();
    // Posts the completion of the innermost transaction, then closes it. Without an open
    // transaction it does nothing.
    static void commit();

    // These set or read the innermost open transaction; outside one, the setters do nothing
    // and the readers give the defaults (0, Default), except that a completion given outside
    // any transaction is posted to the main queue at once.
    static void setAnimationDuration(double seconds);
    static double animationDuration();
    static void setTimingFunction(TimingFunction function);
    static TimingFunction timingFunction();
    static void setCompletionBlock(std::function<void()> completion);
};

}  // namespace orvalis::scenegraph
