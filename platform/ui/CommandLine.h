#pragma once
// A program's command-line arguments as the bytes the system passed. A Linux file name is
// any bytes but "/" and NUL, not necessarily UTF-8: a path taken through QString (which
// replaces invalid UTF-8) would name another file, so the arguments come from argv itself.
// Thread-safe (no shared state).

#include <string>
#include <vector>

namespace orvalis::ui {

// argv[1] to argv[argc - 1], unchanged. Call it after the QApplication object was made,
// which takes its own options (-platform, -style, ...) out of argc and argv.
std::vector<std::string> commandLineArguments(int argc, const char* const* argv);

}  // namespace orvalis::ui
