/*
 * Turns a format text and typed arguments into one message, applying the privacy rule at each
 * placeholder, then routes the record. A record goes to the registered LogCapture when there is
 * one, else to journald through its datagram socket, else to standard error. Logger only adds its
 * subsystem and category to each record. gCapture, guarded by gCaptureMutex, is the one piece of
 * state that Logger::log and the LogCapture constructor and destructor share.
 */
#include "platform/foundation/Logger.h"

#include <atomic>
#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvalis {
namespace {

// Guards gCapture, which the LogCapture constructor sets, its destructor clears and Logger::log
// reads.
std::mutex gCaptureMutex;
LogCapture* gCapture = nullptr;

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// The kind of text follows the argument's own type, not the conversion letter: a number under %s
// still prints as a number. The conversion only picks %f or %g for doubles, so 2.5 gives
// "2.500000" under %f and "2.5" under %g or %d.
std::string argumentText(const LogArg& arg, bool isPublic, char conversion) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return isPublic ? value : std::string("<private>");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(value);
            } else {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, conversion == 'f' ? "%f" : "%g", value);
                return buffer;
            }
        },
        arg.value());
}

// Sends one entry over journald's native datagram protocol; false when there is no journal.
bool sendToJournal(const LogRecord& record) {
    // -1 means not checked yet, 0 means no writable socket, 1 means present. Once it is 0 it stays
    // 0 for the process, and a failed send does not change it.
    static std::atomic<int> available{-1};
    if (available.load() == 0) return false;
    if (available.load() < 0) available.store(::access(kJournalSocket, W_OK) == 0 ? 1 : 0);
    if (available.load() == 0) return false;

    // A fresh socket for each entry, closed right after sending; sendto names the journal path, so
    // no connect is needed.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kJournalSocket);
    std::string payload;
    auto field = [&](const char* key, const std::string& value) {
        if (value.find('\n') == std::string::npos) {
            payload += key;
            payload += '=';
            payload += value;
            payload += '\n';
            return;
        }
        // Values with line breaks use the binary-safe form: key, newline, 64-bit LE size, data.
        payload += key;
        payload += '\n';
        std::uint64_t size = value.size();
        // Example: the 3-byte value "a\nb" gets the size bytes 03 00 00 00 00 00 00 00, least
        // significant first.
        for (int i = 0; i < 8; ++i) payload.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
        payload += value;
        payload += '\n';
    };
    field("MESSAGE", record.message);
    // 3 and 6 are the syslog priorities err and info.
    field("PRIORITY", record.level == LogLevel::Error ? "3" : "6");
    field("SYSLOG_IDENTIFIER", record.subsystem);
    field("ORVALIS_SUBSYSTEM", record.subsystem);
    field("ORVALIS_CATEGORY", record.category);
    const ssize_t sent = ::sendto(fd, payload.data(), payload.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    // A short or failed send counts as not delivered, so log falls back to standard error.
    return sent == static_cast<ssize_t>(payload.size());
}

}  // namespace

std::string formatLogMessage(std::string_view format, std::initializer_list<LogArg> args) {
    std::string out;
    auto next = args.begin();
    // Example: "%{public}s took %d ms" with "load" and 12 gives "load took 12 ms"; with a plain %s
    // it gives "<private> took 12 ms".
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // "%%" writes one percent sign and uses no argument.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // %{public}s, %{private}s, %s, %@, %d, %ld, %lld, %u, %lu, %f, %g
        std::size_t j = i + 1;
        bool isPublic = false;
        if (j < format.size() && format[j] == '{') {
            const std::size_t close = format.find('}', j);
            // An unclosed brace stops parsing, and the rest of the format is copied as it is.
            if (close == std::string_view::npos) {
                out.append(format.substr(i));
                break;
            }
            // Only the exact word public shows the text; {private} or any other word keeps it
            // hidden.
            isPublic = format.substr(j + 1, close - j - 1) == "public";
            j = close + 1;
        }
        while (j < format.size() && (format[j] == 'l' || format[j] == 'z' || format[j] == 'h')) ++j;
        // A percent sign at the very end, or one followed only by modifiers, is copied literally.
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char conversion = format[j];
        if (next != args.end()) {
            out += argumentText(*next, isPublic, conversion);
            ++next;
        } else {
            out += "<missing>";
        }
        i = j;
    }
    // Arguments left over after the last placeholder are dropped.
    return out;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::info(std::string_view format, std::initializer_list<LogArg> args) const {
    log(LogLevel::Info, format, args);
}

void Logger::error(std::string_view format, std::initializer_list<LogArg> args) const {
    log(LogLevel::Error, format, args);
}

void Logger::log(LogLevel level, std::string_view format, std::initializer_list<LogArg> args) const {
    // The message is formatted before the lock is taken, so the lock covers only the hand-off.
    LogRecord record{subsystem_, category_, level, formatLogMessage(format, args)};
    {
        std::lock_guard lock(gCaptureMutex);
        if (gCapture != nullptr) {
            // While a capture is registered, the record goes only to it, never to journald or
            // standard error.
            gCapture->add(std::move(record));
            return;
        }
    }
    if (sendToJournal(record)) return;
    std::fprintf(stderr, "%s [%s:%s] %s\n", level == LogLevel::Error ? "error" : "info", record.subsystem.c_str(),
                 record.category.c_str(), record.message.c_str());
}

LogCapture::LogCapture() {
    std::lock_guard lock(gCaptureMutex);
    // A new capture replaces any earlier one, which then receives nothing more.
    gCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(gCaptureMutex);
    // Clears the slot only when it still points here, so destroying an older capture does not
    // unregister a newer one.
    if (gCapture == this) gCapture = nullptr;
}

void LogCapture::add(LogRecord record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which the caller can use while logging goes on.
    return records_;
}

std::vector<std::string> LogCapture::messages(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& record : records_)
        if (category.empty() || record.category == category) out.push_back(record.message);
    return out;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace orvalis
