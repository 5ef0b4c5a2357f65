#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Process.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// A program that returns from main while loads of real models are queued and running
// (loads_at_program_end) ends with status 0: no load goes on while the program's static
// objects are destroyed, which otherwise shows, in some of the runs, as an abort ("pure
// virtual method called"), a crash or a sanitizer's report of memory used after it was
// freed. Run many times, since each run is a race between the loads and the program's end.
TEST(LoadsAtProgramEndTest, AProgramEndingDuringItsLoadsEndsCleanly) {
    test::IsolatedHome home;
    constexpr int kRuns = 50;
    for (int run = 0; run < kRuns; ++run) {
        const auto outcome = runProcess(LOADS_AT_PROGRAM_END, {test::modelsDir().string(), "24"});
        ASSERT_TRUE(outcome) << outcome.error().message;
        ASSERT_TRUE(outcome->succeeded())
            << "run " << run + 1 << " of " << kRuns << " ended by "
            << (outcome->termination == ProcessOutcome::Termination::signal ? "signal " : "exit status ")
            << outcome->status << ":\n"
            << outcome->standardError;
    }
}

}  // namespace
}  // namespace orvalis
