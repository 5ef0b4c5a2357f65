/*
 * Drives whole-program benchmarks over X: `launch` forks a program into fresh XDG folders, a
 * `Watcher` picks its top-level window out of root-window events, and `poll` samples that window's
 * pixels through `modelPixels`. `watchUntilSettled` repeats the polls on a fixed cadence until the
 * model's share of the picture holds steady, and `stop` ends the process afterwards. The Watcher
 * must be constructed before the launch, because it ignores events queued before it exists.
 * `cpuSeconds` reads a process's CPU time from /proc, and `median` summarizes runs, skipping those
 * marked -1.
 */
#include "XClient.h"

#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace fs = std::filesystem;

namespace orvalis::bench {
namespace {

// Gap between polls, counted from the start time so the cadence does not drift by the time each
// poll takes.
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr int kStep = 4;  // every 4th pixel of every 4th row is read
// The picture has settled when its count of model pixels stayed within 5 % for this long.
constexpr auto kSettled = std::chrono::milliseconds(1500);
// Upper bound on one watch, measured from the start time passed in, not from the first window.
constexpr auto kWatchLimit = std::chrono::seconds(30);
// A picture with fewer model pixels than this share shows no model yet.
constexpr double kModelShare = 0.005;

}  // namespace

// Returning 0 makes Xlib carry on, so `XGetImage` on a vanished window yields null rather than
// ending the program.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The first PATH folder holding an executable file of that name wins; without PATH nothing is
// found.
std::optional<fs::path> inPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The name in parentheses may itself contain ')' or spaces, so parsing starts after the last
    // ')' and skips ") ".
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::stringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Fields after the name start at the state (field 3); utime and stime are 14 and 15.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    // Ticks become seconds: 150 user plus 50 system ticks at 100 ticks per second give 2.0 s. An
    // unreadable stat file leaves the line empty and yields 0.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double modelPixels(XImage* image) {
    std::vector<unsigned long> pixels;
    for (int y = 0; y < image->height; y += kStep)
        for (int x = 0; x < image->width; x += kStep) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    std::unordered_map<unsigned long, long long> counts;
    for (unsigned long p : pixels) ++counts[p];
    unsigned long background = 0;
    long long most = -1;
    // The most frequent sampled colour is taken as the background.
    for (const auto& [p, n] : counts)
        if (n > most) most = n, background = p;
    const auto channel = [](unsigned long p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
    long long differ = 0;
    for (unsigned long p : pixels) {
        int d = 0;
        for (int shift : {0, 8, 16}) d = std::max(d, std::abs(channel(p, shift) - channel(background, shift)));
        // A sample counts as model when any one channel differs from the background by more than
        // 24.
        if (d > 24) ++differ;
    }
    return pixels.empty() ? 0.0 : static_cast<double>(differ) / static_cast<double>(pixels.size());
}

Watcher::Watcher(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    XSelectInput(display_, root_, SubstructureNotifyMask);
    // Passing True discards events already queued, so windows made before the launch are never
    // tracked.
    XSync(display_, True);  // events from before the launch do not count
}

Watcher::~Watcher() {
    XSelectInput(display_, root_, NoEventMask);
    XSync(display_, True);
}

void Watcher::readEvents() {
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // Only windows of at least 100×100 made directly on the root become candidates.
        if (event.type == CreateNotify && event.xcreatewindow.parent == root_ && event.xcreatewindow.width >= 100 &&
            event.xcreatewindow.height >= 100)
            created_.insert(event.xcreatewindow.window);
        else if (event.type == ReparentNotify && event.xreparent.parent != root_ &&
                 created_.count(event.xreparent.window)) {
            // A candidate moved under a non-root parent has been framed by a window manager.
            managed_.push_back(event.xreparent.window);
        } else if (event.type == MapNotify && event.xmap.event == root_ && created_.count(event.xmap.window)) {
            mapped_.push_back(event.xmap.window);
        } else if (event.type == DestroyNotify) {
            gone_.insert(event.xdestroywindow.window);
        }
    }
}

std::optional<Window> Watcher::window() {
    const auto& windows = shown();
    // Only the newest shown window is considered; once destroyed it yields nothing, even if older
    // ones remain.
    if (windows.empty() || gone_.count(windows.back())) return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, windows.back(), &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    return windows.back();
}

std::optional<double> Watcher::poll() {
    const auto window = this->window();
    if (!window) return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, *window, &attributes)) return std::nullopt;
    // Grabs the whole window at its current size. A null result, for example from a window that
    // vanished meanwhile, is skipped.
    XImage* image = XGetImage(display_, *window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const double count = modelPixels(image);
    XDestroyImage(image);
    return count;
}

std::vector<std::pair<double, double>> watchUntilSettled(Watcher& watcher, Clock::time_point start) {
    std::vector<std::pair<double, double>> counts;
    for (auto next = start; Clock::now() - start < kWatchLimit;) {
        next += kPoll;
        std::this_thread::sleep_until(next);
        watcher.readEvents();
        const auto count = watcher.poll();
        // Polls before the window is viewable leave no entry.
        if (!count) continue;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        counts.emplace_back(ms, *count);
        // Settled: a model shows (more than a progress indicator would) and its
        // count stayed within 5 % for kSettled.
        const double since = ms - std::chrono::duration<double, std::milli>(kSettled).count();
        // Settling needs at least kSettled of history, so the oldest entry must be no later than
        // `since`.
        if (*count < kModelShare || counts.front().first > since) continue;
        double low = *count, high = *count;
        for (auto it = counts.rbegin(); it != counts.rend() && it->first >= since; ++it)
            low = std::min(low, it->second), high = std::max(high, it->second);
        // Example: within the last 1.5 s the share ranged 0.19 to 0.20; 0.20 − 0.19 = 0.01 ≤ 0.05
        // × 0.20, so the watch ends.
        if (low >= kModelShare && high - low <= 0.05 * high) break;
    }
    return counts;
}

bool showsModel(const std::vector<std::pair<double, double>>& counts) {
    return !counts.empty() && counts.back().second >= kModelShare;
}

pid_t launch(const Program& program, const fs::path& model, const fs::path& home,
             const std::vector<std::pair<std::string, std::string>>& environment) {
    const pid_t pid = ::fork();
    // The parent gets the child's pid, or -1 when the fork failed.
    if (pid != 0) return pid;
    // A fresh session's folders: no running viewer to hand the file to, default settings.
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const fs::path folder = home / name;
        fs::create_directories(folder);
        // Folders are owner-only (0700), replacing any other bits.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv(name, folder.c_str(), 1);
    }
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(program.path.c_str(), program.path.c_str(), model.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; `_Exit` leaves the child without running the parent's exit
    // handlers or flushing its buffers.
    std::_Exit(127);
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    // 40 checks 50 ms apart give the process about 2 s to exit after SIGTERM.
    for (int i = 0; i < 40; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::vector<std::filesystem::path> defaultModels(const std::filesystem::path& modelsFolder) {
    std::vector<std::filesystem::path> models;
    for (const char* name : {"Duck", "CesiumMan", "TorusKnot", "SpecGlossVsMetalRough"})
        models.push_back(modelsFolder / name / (std::string(name) + ".gltf"));
    return models;
}

std::vector<Program> programsToCompare(const std::filesystem::path& bin) {
    std::vector<Program> programs = {{"viewer", bin / "Orvalis"}, {"preview", bin / "OrvalisExtension"}};
    if (const auto f3d = inPath("f3d")) programs.push_back({"f3d", *f3d});
    return programs;
}

double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // {3, -1, 1, 2, 4} keeps {1, 2, 3, 4}, whose median is (2 + 3) / 2 = 2.5; {1, 5, 2} gives 2.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace orvalis::bench
