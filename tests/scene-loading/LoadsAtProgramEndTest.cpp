#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Process.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// A program that returns from main while loads of real models are queued and running
// (loads_at_program_end) ends with status 0: no load goes on once the program's static
// objects begin to be destroyed. The program sees a load that does (status 3); besides, a
// load that reads a static object already destroyed shows, in some runs, as an abort
// ("pure virtual method called"), a crash or a sanitizer's report of memory used after it
// was freed. A load still going on is seen in the first run; the runs that follow vary the
// moment the end meets the loads: one load meets it at one of its steps, more loads meet it
// queued as well.
TEST(LoadsAtProgramEndTest, AProgramEndingDuringItsLoadsEndsCleanly) {
    test::IsolatedHome home;
    constexpr int kRuns = 6;
    for (const char* loads : {"1", "4", "24"}) {
        for (int run = 1; run <= kRuns; ++run) {
            const auto outcome = runProcess(LOADS_AT_PROGRAM_END, {test::modelsDir().string(), loads});
            ASSERT_TRUE(outcome) << outcome.error().message;
            ASSERT_TRUE(outcome->succeeded())
                << loads << " loads, run " << run << " of " << kRuns << ": ended by "
                << (outcome->termination == ProcessOutcome::Termination::signal ? "signal " : "exit status ")
                << outcome->status << ":\n"
                << outcome->standardError;
        }
    }
}

}  // namespace
}  // namespace orvalis
