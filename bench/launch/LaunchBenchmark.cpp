// Launch to drawn model and idle cost of the viewer and the preview, measured from outside
// as a user sees them, beside f3d when it is installed (nothing is installed here).
//
//   DISPLAY=:N build/default/bin/bench_launch [--runs 7] [--idle 10] [--settle 1] [--bin DIR] [FILE.gltf...]
//
// --bin takes the programs from another build's bin folder (to compare two builds);
// --settle waits that many seconds after the drawn model before the idle time starts.
// Needs an X display with a window manager (Xvfb with openbox, for example). Without files:
// Duck, CesiumMan, TorusKnot and SpecGlossVsMetalRough of tests/data/models. The programs run
// in turn (viewer, preview, f3d, viewer, ...) so that a slow moment of the machine falls on
// all of them. Per run this small X client starts the program, then every 50 ms reads the
// pixels of the program's window; the model counts as drawn at the first poll in which at
// least half as many pixels differ from the window's background as in the settled picture
// (so a walking model counts too). Then, with no input, it reads the process's CPU time from
// /proc over the idle time. It also counts the top-level windows the window manager took in:
// one per launch when the window is never replaced.
// Prints each run, then per model and program the medians, and the ratios to f3d.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr int kStep = 4;  // every 4th pixel of every 4th row is read
// The picture has settled when its count of model pixels stayed within 5 % for this long.
constexpr auto kSettled = std::chrono::milliseconds(1500);
constexpr auto kWatchLimit = std::chrono::seconds(30);
// A picture with fewer model pixels than this share shows no model yet.
constexpr double kModelShare = 0.005;

struct Program {
    std::string name;
    fs::path path;
};

struct Run {
    double launchMs = -1;    // to the drawn model; -1 when it never showed
    double idlePercent = -1;  // of one core
    int windows = 0;          // top-level windows taken in by the window manager
};

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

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

// User and system CPU time of a process, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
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
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The share of pixels (of a sample of them) that differ from the picture's most common colour.
double modelPixels(XImage* image) {
    std::vector<unsigned long> pixels;
    for (int y = 0; y < image->height; y += kStep)
        for (int x = 0; x < image->width; x += kStep) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    std::unordered_map<unsigned long, long long> counts;
    for (unsigned long p : pixels) ++counts[p];
    unsigned long background = 0;
    long long most = -1;
    for (const auto& [p, n] : counts)
        if (n > most) most = n, background = p;
    const auto channel = [](unsigned long p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
    long long differ = 0;
    for (unsigned long p : pixels) {
        int d = 0;
        for (int shift : {0, 8, 16}) d = std::max(d, std::abs(channel(p, shift) - channel(background, shift)));
        if (d > 24) ++differ;
    }
    return pixels.empty() ? 0.0 : static_cast<double>(differ) / static_cast<double>(pixels.size());
}

class Watcher {
public:
    explicit Watcher(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, True);  // events from before the launch do not count
    }
    ~Watcher() {
        XSelectInput(display_, root_, NoEventMask);
        XSync(display_, True);
    }

    void readEvents() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root_ && event.xcreatewindow.width >= 100 &&
                event.xcreatewindow.height >= 100)
                created_.insert(event.xcreatewindow.window);
            else if (event.type == ReparentNotify && event.xreparent.parent != root_ &&
                     created_.count(event.xreparent.window)) {
                managed_.push_back(event.xreparent.window);
            } else if (event.type == MapNotify && event.xmap.event == root_ && created_.count(event.xmap.window)) {
                mapped_.push_back(event.xmap.window);
            } else if (event.type == DestroyNotify) {
                gone_.insert(event.xdestroywindow.window);
            }
        }
    }

    // With a window manager the windows it took in; without one those mapped on the root.
    const std::vector<Window>& shown() const { return managed_.empty() ? mapped_ : managed_; }

    // The share of model pixels of the newest shown window, if it can be read.
    std::optional<double> poll() {
        const auto& windows = shown();
        if (windows.empty() || gone_.count(windows.back())) return std::nullopt;
        const Window window = windows.back();
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        const double count = modelPixels(image);
        XDestroyImage(image);
        return count;
    }

private:
    Display* display_;
    Window root_;
    std::set<Window> created_, gone_;
    std::vector<Window> managed_, mapped_;
};

pid_t launch(const Program& program, const fs::path& model, const fs::path& home) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // A fresh session's folders: no running viewer to hand the file to, default settings.
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const fs::path folder = home / name;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv(name, folder.c_str(), 1);
    }
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(program.path.c_str(), program.path.c_str(), model.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

Run measure(Display* display, const Program& program, const fs::path& model, int idleSeconds, int settleSeconds) {
    const fs::path home = fs::temp_directory_path() / ("bench-launch-" + std::to_string(::getpid()));
    fs::remove_all(home);
    Watcher watcher(display);
    const auto start = Clock::now();
    const pid_t pid = launch(program, model, home);

    std::vector<std::pair<double, double>> counts;  // ms since launch, share of model pixels
    for (auto next = start; Clock::now() - start < kWatchLimit;) {
        next += kPoll;
        std::this_thread::sleep_until(next);
        watcher.readEvents();
        const auto count = watcher.poll();
        if (!count) continue;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        counts.emplace_back(ms, *count);
        // Settled: a model shows (more than a progress indicator would) and its
        // count stayed within 5 % for kSettled.
        const double since = ms - std::chrono::duration<double, std::milli>(kSettled).count();
        if (*count < kModelShare || counts.front().first > since) continue;
        double low = *count, high = *count;
        for (auto it = counts.rbegin(); it != counts.rend() && it->first >= since; ++it)
            low = std::min(low, it->second), high = std::max(high, it->second);
        if (low >= kModelShare && high - low <= 0.05 * high) break;
    }

    Run run;
    if (!counts.empty() && counts.back().second >= kModelShare) {
        const double settled = counts.back().second;
        for (const auto& [ms, count] : counts)
            if (2 * count >= settled) {
                run.launchMs = ms;
                break;
            }
        std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
        const double before = cpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        run.idlePercent = 100.0 * (cpuSeconds(pid) - before) / idleSeconds;
    }
    watcher.readEvents();
    run.windows = static_cast<int>(watcher.shown().size());
    stop(pid);
    fs::remove_all(home);
    return run;
}

double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7, idleSeconds = 10, settleSeconds = 1;
    fs::path bin = ORVALIS_BIN_DIR;
    std::vector<fs::path> models;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--idle" && i + 1 < argc)
            idleSeconds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--settle" && i + 1 < argc)
            settleSeconds = std::max(0, std::atoi(argv[++i]));
        else if (argument == "--bin" && i + 1 < argc)
            bin = argv[++i];
        else
            models.emplace_back(fs::absolute(argument));
    }
    if (models.empty())
        for (const char* name : {"Duck", "CesiumMan", "TorusKnot", "SpecGlossVsMetalRough"})
            models.push_back(fs::path(ORVALIS_TEST_MODELS) / name / (std::string(name) + ".gltf"));

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_launch: no X display (set DISPLAY)\n");
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);

    std::vector<Program> programs = {{"viewer", bin / "Orvalis"}, {"preview", bin / "OrvalisExtension"}};
    if (const auto f3d = inPath("f3d")) programs.push_back({"f3d", *f3d});

    std::map<std::pair<std::string, std::string>, std::vector<Run>> results;
    for (const fs::path& model : models) {
        for (int run = 0; run < runs; ++run) {
            for (const Program& program : programs) {
                const Run r = measure(display, program, model, idleSeconds, settleSeconds);
                std::printf("%-28s %-8s run %d: launch %7.0f ms  idle %6.2f %%  windows %d\n",
                            model.filename().c_str(), program.name.c_str(), run + 1, r.launchMs, r.idlePercent,
                            r.windows);
                std::fflush(stdout);
                results[{model.filename().string(), program.name}].push_back(r);
            }
        }
    }

    std::printf("\n%-28s %-8s %14s %10s %12s %12s\n", "model", "program", "launch ms", "/ f3d", "idle % core",
                "windows max");
    for (const fs::path& model : models) {
        const std::string name = model.filename().string();
        double f3dLaunch = -1;
        if (results.count({name, "f3d"})) {
            std::vector<double> launches;
            for (const Run& r : results[{name, "f3d"}]) launches.push_back(r.launchMs);
            f3dLaunch = median(launches);
        }
        for (const Program& program : programs) {
            std::vector<double> launches, idles;
            int windows = 0;
            for (const Run& r : results[{name, program.name}]) {
                launches.push_back(r.launchMs);
                idles.push_back(r.idlePercent);
                windows = std::max(windows, r.windows);
            }
            const double launchMs = median(launches);
            char ratio[32] = "-";
            if (f3dLaunch > 0 && launchMs > 0) std::snprintf(ratio, sizeof ratio, "%.2f", launchMs / f3dLaunch);
            std::printf("%-28s %-8s %14.0f %10s %12.2f %12d\n", name.c_str(), program.name.c_str(), launchMs, ratio,
                        median(idles), windows);
        }
    }
    XCloseDisplay(display);
    return 0;
}
