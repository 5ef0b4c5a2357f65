#pragma once
// One running viewer per user: the first instance listens on a local socket in the user's
// runtime folder; a later launch hands its files to it and exits. Only a socket that the
// user owns is used, and only the same user's launches are heard (checked by the peer's
// credentials); a socket that nobody listens on any more is replaced.
// `listen` starts a thread of its own; the handler runs on the main queue.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orvalis::workspace {

class SingleInstance {
public:
    // The files of a later launch (absolute paths, in order); empty for a launch with none,
    // which asks the running instance to reopen.
    using Handler = std::function<void(std::vector<std::string> paths)>;

    // Errors of this layer: 1 no usable runtime folder, 2 the socket belongs to someone
    // else or is no socket, 3 a socket call failed (the errno value is in the message).
    static constexpr const char* kErrorDomain = "SingleInstance";

    // "$XDG_RUNTIME_DIR/orvalis-viewer.socket" when that folder is the user's own and closed
    // to others; else the same name in "/tmp/orvalis-<uid>" (made private when missing).
    [[nodiscard]] static Result<std::string> defaultSocketPath();

    // Hands `paths` to the instance listening at `socketPath`; true when it took them.
    // False when nobody listens there (or the socket is not the user's own).
    static bool forward(const std::string& socketPath, const std::vector<std::string>& paths);

    // Listens at `socketPath`, replacing a stale socket of the user's own. Fails when another
    // instance already listens there or the path belongs to someone else.
    [[nodiscard]] static Result<std::unique_ptr<SingleInstance>> listen(const std::string& socketPath, Handler handler);

    // Stops listening and removes the socket.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // `arguments` made absolute against `workingDirectory` (file URLs are kept as they are).
    static std::vector<std::string> absolutePaths(const std::vector<std::string>& arguments,
                                                  const std::string& workingDirectory);

private:
    struct State;
    explicit SingleInstance(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace orvalis::workspace
