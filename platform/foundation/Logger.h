#pragma once
// Unified-logging stand-in: a logger per (subsystem, category) with info and error levels.
// Format texts keep the system's placeholders: "%{public}s" shows its text argument,
// a plain "%s" or "%@" text argument shows as "<private>", numbers ("%d", "%ld", "%f")
// are always shown. Lines go to journald when its socket exists, else to standard error;
// a LogCapture (tests) receives them instead. Thread-safe.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvalis {

enum class LogLevel { Info, Error };

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::Info;
    std::string message;  // formatted, privacy applied
};

class LogArg {
public:
    LogArg(std::string_view text) : value_(std::string(text)) {}
    LogArg(const std::string& text) : value_(text) {}
    LogArg(const char* text) : value_(std::string(text ? text : "(null)")) {}
    LogArg(int number) : value_(static_cast<std::int64_t>(number)) {}
    LogArg(long number) : value_(static_cast<std::int64_t>(number)) {}
    LogArg(long long number) : value_(static_cast<std::int64_t>(number)) {}
    LogArg(unsigned number) : value_(static_cast<std::int64_t>(number)) {}
    LogArg(unsigned long number) : value_(static_cast<std::int64_t>(number)) {}
    LogArg(double number) : value_(number) {}
    const std::variant<std::string, std::int64_t, double>& value() const { return value_; }

private:
    std::variant<std::string, std::int64_t, double> value_;
};

// Formats `format` with `args` as the logger would write it.
std::string formatLogMessage(std::string_view format, std::initializer_list<LogArg> args);

class Logger {
public:
    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void info(std::string_view format, std::initializer_list<LogArg> args = {}) const;
    void error(std::string_view format, std::initializer_list<LogArg> args = {}) const;
    void log(LogLevel level, std::string_view format, std::initializer_list<LogArg> args) const;

private:
    std::string subsystem_;
    std::string category_;
};

// While alive, every log line of the process is recorded here instead of being written.
// One capture at a time (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // The messages of lines of this category (all categories when empty).
    std::vector<std::string> messages(std::string_view category = {}) const;
    void clear();

private:
    friend class Logger;
    void add(LogRecord record);
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

}  // namespace orvalis
