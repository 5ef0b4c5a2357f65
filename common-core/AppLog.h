#pragma once
// The logging identity of the preference and snapshot components: one subsystem name
// for the process and a logger per category under it. Their lines are error-level lines
// with plain placeholders, so text arguments keep the default privacy (shown as
// "<private>") while numbers are shown. Callable from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Logger.h"

namespace orvalis::AppLog {

inline constexpr std::string_view fallbackSubsystem = "com.velmorrow.Kestrada";

// The main bundle's identifier, or "com.velmorrow.Kestrada" when it has none; fixed on
// the first call (once, even when threads race) and never changed afterwards.
const std::string& subsystem();

// A new logger for (`subsystem()`, `category`); nothing is cached here.
Logger logger(std::string_view category);

// The subsystem rule itself: `bundleIdentifier` when it is a non-empty text, else the
// fallback.
std::string subsystemFor(const std::optional<std::string>& bundleIdentifier);

}  // namespace orvalis::AppLog
