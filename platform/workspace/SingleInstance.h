#pragma once
// One running viewer per user: the first instance listens on a local socket in the user's
// runtime folder; a later launch hands its files to it and exits. Only a socket that the
// user owns is used, and only the same user's launches are heard (checked by the peer's
// credentials); a socket that nobody listens on any more is replaced.
// `listen` starts a thread of its own, which serves every connection at once (a client
// that stays silent holds up no other, and is dropped after 2 s); the handler runs on the
// main queue. A launch counts as handed over only once the main queue has taken its files:
// the instance answers it there, right before the handler runs, and never once it has
// stopped taking launches (as it does when it decides to end), so that a launch the
// instance will not serve opens its files itself.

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

    static constexpr const char* kErrorDomain = "SingleInstance";

    // Codes of kErrorDomain.
    enum ErrorCode : int {
        kNoPrivateFolder = 1,     // no runtime folder, and the fallback folder in /tmp is not
                                  // the user's own private folder (another user's, or a link)
        kNotOwnSocket = 2,        // the socket path holds something else than the user's socket
        kSocketCallFailed = 3,    // a socket call failed (the system's reason is in the message)
        kAlreadyListening = 4,    // another instance listens at the socket
        kSocketPathTooLong = 5,   // the path does not fit a local socket address
    };

    // "$XDG_RUNTIME_DIR/orvalis-viewer.socket" when that folder is the user's own and closed
    // to others; else the same name in "orvalis-<uid>" (made private when missing) in
    // $TMPDIR, or "/tmp" when that is not set.
    // When that folder is refused too, the error (kNoPrivateFolder) is also logged at error
    // level: every launch then runs on its own.
    [[nodiscard]] static Result<std::string> defaultSocketPath();

    // Hands `paths` to the instance listening at `socketPath` and waits for its answer;
    // true when its main queue took them. False when nobody listens there (or the socket is
    // not the user's own), when the instance stops taking launches before it took them, or
    // when it does not answer within 2 s: the caller then opens its files itself.
    static bool forward(const std::string& socketPath, const std::vector<std::string>& paths);

    // Listens at `socketPath`, replacing a stale socket of the user's own. Fails when another
    // instance already listens there or the path belongs to someone else.
    [[nodiscard]] static Result<std::unique_ptr<SingleInstance>> listen(const std::string& socketPath, Handler handler);

    // Stops taking launches at once: the socket goes (the next launch finds nobody and
    // becomes the instance), and every launch received but not yet taken by the main queue
    // is let go unanswered, so that it opens its files itself without waiting for its
    // time-out. The handler is not called again. Main thread; later calls do nothing.
    void stopListening();

    // Stops listening, as stopListening does.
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
