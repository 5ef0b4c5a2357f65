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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "../common/XClient.h"

namespace fs = std::filesystem;
using namespace orvalis::bench;

namespace {

struct Run {
    double launchMs = -1;    // to the drawn model; -1 when it never showed
    double idlePercent = -1;  // of one core
    int windows = 0;          // top-level windows taken in by the window manager
};

Run measure(Display* display, const Program& program, const fs::path& model, int idleSeconds, int settleSeconds) {
    const fs::path home = fs::temp_directory_path() / ("bench-launch-" + std::to_string(::getpid()));
    fs::remove_all(home);
    Watcher watcher(display);
    const auto start = Clock::now();
    const pid_t pid = launch(program, model, home);

    const auto counts = watchUntilSettled(watcher, start);

    Run run;
    if (showsModel(counts)) {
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
    if (models.empty()) models = defaultModels(ORVALIS_TEST_MODELS);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_launch: no X display (set DISPLAY)\n");
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);

    const std::vector<Program> programs = programsToCompare(bin);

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
