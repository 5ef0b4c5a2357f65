/*
 * Copies argv[1] up to argv[argc - 1] byte for byte, leaving out the program name; an argc of 1 or
 * less gives an empty list.
 */
#include "platform/ui/CommandLine.h"

namespace orvalis::ui {

std::vector<std::string> commandLineArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace orvalis::ui
