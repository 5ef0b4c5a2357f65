#pragma once
// Errors as values: a text domain, an integer code and the user-facing message.
// Thread-safe: plain values.

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace orvalis {

struct Error {
    std::string domain;
    int code = 0;
    std::string message;  // the localized description shown to users

    const std::string& localizedDescription() const { return message; }
    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(Error error) { return tl::unexpected<Error>(std::move(error)); }
inline tl::unexpected<Error> fail(std::string domain, int code, std::string message) {
    return tl::unexpected<Error>(Error{std::move(domain), code, std::move(message)});
}

// The one error that a cancelled task ends with.
const Error& cancellationError();
bool isCancellation(const Error& error);

// The file system's error for an operation on a path, from an errno value, e.g.
// "The file “Duck0.bin” couldn’t be opened: No such file or directory".
Error fileSystemError(int errnoValue, const std::string& path, const char* operation = "opened");

}  // namespace orvalis
