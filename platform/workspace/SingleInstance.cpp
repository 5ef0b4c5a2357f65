#include "platform/workspace/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Logger.h"

namespace orvalis::workspace {
namespace {

constexpr const char* kSocketName = "orvalis-viewer.socket";
// A launch's message: the paths, each ended by a NUL byte. More than this is refused.
constexpr std::size_t kLargestMessage = 1 << 20;
// How long either side waits for the other before giving up: the instance for a launch's
// message, a launch for the instance's answer.
constexpr int kTimeoutMilliseconds = 2000;
// Connections served at once; a connection beyond these is closed at once.
constexpr std::size_t kLargestConnectionCount = 64;
constexpr char kAcknowledgement = '\x06';
// Every launch's message starts with this byte, so that a connection which only checks
// whether someone listens (and sends nothing) is not taken for a launch without files.
constexpr char kLaunchMarker = 'L';

using Clock = std::chrono::steady_clock;

Error instanceError(SingleInstance::ErrorCode code, std::string message) {
    return Error{SingleInstance::kErrorDomain, code, std::move(message)};
}

Error socketError(const std::string& what) {
    return instanceError(SingleInstance::kSocketCallFailed, what + ": " + std::strerror(errno));
}

const Logger& instanceLog() {
    static const Logger logger("com.velmorrow.Orvalis", "SingleInstance");
    return logger;
}

// True when `path` is a folder owned by the user and closed to everyone else.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

std::optional<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The user's own socket at `path`: none when nothing is there; an error when something
// that is not the user's socket is.
Result<bool> isOwnSocket(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return false;
        return fail(socketError("Cannot inspect " + path));
    }
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return fail(instanceError(SingleInstance::kNotOwnSocket, path + " is not a socket of the current user."));
    return true;
}

bool peerIsCurrentUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

void setTimeouts(int fd) {
    const timeval timeout{kTimeoutMilliseconds / 1000, (kTimeoutMilliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// A connection to the user's own listening socket at `path`, or -1.
int connectTo(const std::string& path) {
    const auto address = addressOf(path);
    if (!address) return -1;
    const Result<bool> own = isOwnSocket(path);
    if (!own || !*own) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    setTimeouts(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || !peerIsCurrentUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> splitMessage(const std::string& message) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    for (std::size_t end; (end = message.find('\0', start)) != std::string::npos; start = end + 1) {
        if (end > start) paths.push_back(message.substr(start, end - start));
    }
    return paths;
}

}  // namespace

struct SingleInstance::State {
    std::string path;
    Handler handler;
    FileDescriptor listener{-1};
    FileDescriptor stopSignal{-1};
    std::thread thread;
    bool taking = true;  // main queue only: false once the instance stops taking launches

    // A launch whose message is complete, waiting for the main queue to take it.
    struct Launch {
        FileDescriptor fd;
        // One byte into an empty socket buffer: it does not block. False when the launch
        // has stopped waiting (it then opens its files itself).
        bool acknowledge() const { return ::send(fd.get(), &kAcknowledgement, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1; }
    };
    // The launches handed to the main queue and not answered yet, so that stopping can let
    // them go at once. Filled by the listening thread.
    std::mutex awaitingMutex;
    std::vector<std::weak_ptr<Launch>> awaiting;

    // A launch being received: what it sent so far, and when it is dropped.
    struct Connection {
        FileDescriptor fd;
        std::string message;
        Clock::time_point deadline;
    };

    // Takes the connections waiting at the listener (which does not block).
    void acceptWaiting(std::vector<Connection>& connections) {
        for (;;) {
            FileDescriptor connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (connection.get() < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // EAGAIN: none left
            }
            if (!peerIsCurrentUser(connection.get()) || connections.size() >= kLargestConnectionCount) continue;
            connections.push_back(
                {std::move(connection), {}, Clock::now() + std::chrono::milliseconds(kTimeoutMilliseconds)});
        }
    }

    // Reads what `connection` has sent. True when it is done with here (complete, failed or
    // too long): a complete launch goes to the main queue, which answers it.
    bool receive(Connection& connection, const std::shared_ptr<State>& self) {
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::recv(connection.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) {
                connection.message.append(buffer, static_cast<std::size_t>(count));
                if (connection.message.size() > kLargestMessage) return true;
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return false;  // more to come
            } else if (count < 0) {
                return true;  // failed: the launch opens its files itself
            } else {
                break;  // the launch's whole message
            }
        }
        const std::string& message = connection.message;
        if (message.empty() || message.front() != kLaunchMarker) return true;
        auto launch = std::make_shared<Launch>(Launch{std::move(connection.fd)});
        {
            std::lock_guard lock(awaitingMutex);
            std::erase_if(awaiting, [](const std::weak_ptr<Launch>& waiting) { return waiting.expired(); });
            awaiting.push_back(launch);
        }
        dispatch::mainQueue().async([self, launch, paths = splitMessage(message.substr(1))]() mutable {
            // Unanswered, the launch opens its files itself once its connection closes (with
            // `launch`, or at once when the instance stops).
            if (!self->taking) return;
            // The answer before the handler: a launch that stopped waiting has opened its
            // files itself, and they must not open twice.
            if (!launch->acknowledge()) return;
            self->handler(std::move(paths));
        });
        return true;
    }

    // Serves every connection at once from this one thread: a connection that sends nothing
    // holds up no other, and is closed when its time is up.
    void run(const std::shared_ptr<State>& self) {
        std::vector<Connection> connections;
        std::vector<pollfd> watched;
        for (;;) {
            const auto now = Clock::now();
            std::erase_if(connections, [&](const Connection& c) { return c.deadline <= now; });
            int wait = -1;
            for (const Connection& c : connections) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
                wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
            }
            watched.assign({{listener.get(), POLLIN, 0}, {stopSignal.get(), POLLIN, 0}});
            for (const Connection& c : connections) watched.push_back({c.fd.get(), POLLIN, 0});
            if (::poll(watched.data(), watched.size(), wait) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (watched[1].revents != 0) return;
            // The connections polled, then those that wait at the listener.
            std::vector<Connection> open;
            for (std::size_t i = 0; i < connections.size(); ++i)
                if (watched[i + 2].revents == 0 || !receive(connections[i], self)) open.push_back(std::move(connections[i]));
            connections = std::move(open);
            if (watched[0].revents & POLLIN) acceptWaiting(connections);
        }
    }
};

SingleInstance::SingleInstance(std::shared_ptr<State> state) : state_(std::move(state)) {}

SingleInstance::~SingleInstance() { stopListening(); }

void SingleInstance::stopListening() {
    State& state = *state_;
    if (!state.taking) return;
    state.taking = false;
    // The path goes while this instance still listens there, so that it never removes the
    // socket of an instance that came after it.
    ::unlink(state.path.c_str());
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state.stopSignal.get(), &one, sizeof one);
    if (state.thread.joinable()) state.thread.join();
    // The thread is gone with the connections it was reading; launches still queued at the
    // listener are refused when it closes.
    state.listener = FileDescriptor(-1);
    std::lock_guard lock(state.awaitingMutex);
    for (const auto& waiting : state.awaiting)
        if (const auto launch = waiting.lock()) ::shutdown(launch->fd.get(), SHUT_RDWR);
    state.awaiting.clear();
}

Result<std::string> SingleInstance::defaultSocketPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        return std::string(runtime) + "/" + kSocketName;
    const char* temporary = std::getenv("TMPDIR");
    const std::string folder = std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/orvalis-" +
                               std::to_string(::getuid());
    std::optional<Error> refused;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        refused = instanceError(kNoPrivateFolder, "Cannot create " + folder + ": " + std::strerror(errno));
    else if (!isPrivateFolder(folder))
        refused = instanceError(kNoPrivateFolder, folder + " is not a private folder of the current user.");
    if (refused) {
        // Someone else may hold the folder: say why every launch now runs on its own.
        instanceLog().error("No single instance: %{public}s Each launch runs a viewer of its own.",
                            {refused->message});
        return fail(*refused);
    }
    return folder + "/" + kSocketName;
}

bool SingleInstance::forward(const std::string& socketPath, const std::vector<std::string>& paths) {
    FileDescriptor connection(connectTo(socketPath));
    if (connection.get() < 0) return false;
    std::string message(1, kLaunchMarker);
    for (const std::string& path : paths) {
        if (path.find('\0') != std::string::npos) continue;
        message += path;
        message += '\0';
    }
    if (!writeAll(connection.get(), message) || ::shutdown(connection.get(), SHUT_WR) != 0) return false;
    char reply = 0;
    ssize_t count;
    while ((count = ::recv(connection.get(), &reply, 1, 0)) < 0 && errno == EINTR) {
    }
    return count == 1 && reply == kAcknowledgement;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::listen(const std::string& socketPath, Handler handler) {
    const auto address = addressOf(socketPath);
    if (!address) return fail(instanceError(kSocketPathTooLong, "The socket path " + socketPath + " is too long."));
    const Result<bool> existing = isOwnSocket(socketPath);
    if (!existing) return fail(existing.error());
    if (*existing) {
        FileDescriptor probe(connectTo(socketPath));
        if (probe.get() >= 0) return fail(instanceError(kAlreadyListening, "Another instance listens at " + socketPath + "."));
        ::unlink(socketPath.c_str());  // stale: nobody listens any more
    }

    auto state = std::make_shared<State>();
    state->path = socketPath;
    state->handler = std::move(handler);
    state->listener = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (state->listener.get() < 0) return fail(socketError("Cannot create a socket"));
    const mode_t previous = ::umask(077);
    const int bound = ::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    ::umask(previous);
    if (bound != 0) return fail(socketError("Cannot listen at " + socketPath));
    if (::listen(state->listener.get(), static_cast<int>(kLargestConnectionCount)) != 0) {
        ::unlink(socketPath.c_str());
        return fail(socketError("Cannot listen at " + socketPath));
    }
    state->stopSignal = FileDescriptor(::eventfd(0, EFD_CLOEXEC));
    if (state->stopSignal.get() < 0) {
        ::unlink(socketPath.c_str());
        return fail(socketError("Cannot create an event descriptor"));
    }
    state->thread = std::thread([raw = state.get(), self = std::weak_ptr<State>(state)] {
        if (auto strong = self.lock()) raw->run(strong);
    });
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
}

std::vector<std::string> SingleInstance::absolutePaths(const std::vector<std::string>& arguments,
                                                       const std::string& workingDirectory) {
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        if (argument.front() == '/' || argument.rfind("file:", 0) == 0) {
            paths.push_back(argument);
        } else {
            paths.push_back(workingDirectory + (workingDirectory.ends_with('/') ? "" : "/") + argument);
        }
    }
    return paths;
}

}  // namespace orvalis::workspace
