#pragma once
// What the whole-program benchmarks share: starting a program in a fresh session, finding the
// window it shows through X, reading its pixels and the process's CPU time, and medians.
// One thread; an X display is needed.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvalis::bench {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::filesystem::path path;
};

// An X error handler that ignores the errors of windows that went away while being read.
int ignoreXErrors(Display*, XErrorEvent*);

std::optional<std::filesystem::path> inPath(const std::string& name);

// User and system CPU time of a process, in seconds.
double cpuSeconds(pid_t pid);

// The share of pixels (of a sample of them) that differ from the picture's most common colour.
double modelPixels(XImage* image);

// Follows the top-level windows made after it was constructed.
class Watcher {
public:
    explicit Watcher(Display* display);
    ~Watcher();

    void readEvents();
    // With a window manager the windows it took in; without one those mapped on the root.
    const std::vector<Window>& shown() const { return managed_.empty() ? mapped_ : managed_; }
    // The newest shown window while it is there and viewable.
    std::optional<Window> window();
    // The share of model pixels of the newest shown window, if it can be read.
    std::optional<double> poll();

private:
    Display* display_;
    Window root_;
    std::set<Window> created_, gone_;
    std::vector<Window> managed_, mapped_;
};

// Polls the newest window every 50 ms from `start` until its picture shows a model that has
// settled (its count of model pixels stayed within 5 % for 1.5 s) or 30 s have passed.
// Returns every poll: ms since `start`, share of model pixels.
std::vector<std::pair<double, double>> watchUntilSettled(Watcher& watcher, Clock::time_point start);
// Whether the last poll shows a model.
bool showsModel(const std::vector<std::pair<double, double>>& counts);

// Starts `program` on `model` with the XDG folders of a fresh session under `home`, its
// output discarded and `environment` (name, value) added.
pid_t launch(const Program& program, const std::filesystem::path& model, const std::filesystem::path& home,
             const std::vector<std::pair<std::string, std::string>>& environment = {});
// Ends the process: SIGTERM, then SIGKILL after 2 s.
void stop(pid_t pid);

// The models measured when none are given: four of `modelsFolder` (tests/data/models), from
// a small one to one with large textures.
std::vector<std::filesystem::path> defaultModels(const std::filesystem::path& modelsFolder);
// The viewer and the preview of the build folder `bin`, and f3d when it is installed.
std::vector<Program> programsToCompare(const std::filesystem::path& bin);

// The median of the values that are not negative (-1 marks a run without a result); -1 when
// none is.
double median(std::vector<double> values);

}  // namespace orvalis::bench
