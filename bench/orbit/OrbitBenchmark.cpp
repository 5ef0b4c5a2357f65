// Frames per second while the user orbits the model, for the viewer and the preview, beside
// f3d when it is installed (nothing is installed here), measured from outside the same way
// for all of them.
//
//   DISPLAY=:N build/default/bin/bench_orbit [--runs 5] [--seconds 5] [--rate 250] [--bin DIR] [FILE.gltf...]
//
// Needs an X display with a window manager and the XTEST extension (Xvfb with openbox, for
// example) and Mesa's Gallium drivers (llvmpipe, or a GPU driven by Mesa). Without files:
// Duck, CesiumMan, TorusKnot and SpecGlossVsMetalRough of tests/data/models. The programs run
// in turn (viewer, preview, f3d, viewer, ...) so that a slow moment of the machine falls on
// all of them. Per run this small X client starts the program, waits for the drawn model to
// settle (as bench_launch does) and a second more, then holds the left button down in the
// middle of the window and moves the pointer round a circle (one turn every 2 s) with
// `--rate` motion events a second, well above the display's rate, for `--seconds`.
// Frames are counted by Mesa itself: every program runs with GALLIUM_HUD=fps,
// GALLIUM_HUD_PERIOD=0 (one value per frame presented on the window) and GALLIUM_HUD_DUMP_DIR
// a folder of its own, so a frame is a buffer swap of the window, whatever draws it. The CPU
// time the process used over the drag (rendering threads included; the X server's work is
// not) divided by those frames gives the CPU per frame.
// Prints each run, then per model and program the medians, and the ratios to f3d.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "../common/XClient.h"

namespace fs = std::filesystem;
using namespace orvalis::bench;

namespace {

// One turn of the circle the pointer goes round.
constexpr double kTurnSeconds = 2.0;

struct Run {
    double fps = -1;       // frames presented per second of dragging; -1 without a count
    double cpuMsPerFrame = -1;
    double cpuPercent = -1;  // of one core, over the drag
    long long frames = -1;
};

struct Options {
    int runs = 5;
    double seconds = 5;
    int rate = 250;  // motion events per second
    int settleSeconds = 1;
};

// Frames the program presented so far: the lines Mesa's HUD wrote (one per frame). Line
// ends are counted, not lines read, so that a context made later, which opens the file anew,
// cannot hide frames already written behind its truncation.
long long framesPresented(const fs::path& dumpFolder) {
    std::ifstream in(dumpFolder / "fps", std::ios::binary);
    if (!in) return -1;
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

void movePointer(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

Run measure(Display* display, const Program& program, const fs::path& model, const Options& options) {
    const fs::path home = fs::temp_directory_path() / ("bench-orbit-" + std::to_string(::getpid()));
    fs::remove_all(home);
    const fs::path dumpFolder = home / "hud";
    fs::create_directories(dumpFolder);
    Watcher watcher(display);
    const auto start = Clock::now();
    const pid_t pid = launch(program, model, home,
                             {{"GALLIUM_HUD", "fps"},
                              {"GALLIUM_HUD_PERIOD", "0"},
                              {"GALLIUM_HUD_VISIBLE", "false"},
                              {"GALLIUM_HUD_DUMP_DIR", dumpFolder.string()}});
    Run run;
    const auto counts = watchUntilSettled(watcher, start);
    const auto window = watcher.window();
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (showsModel(counts) && window && XGetWindowAttributes(display, *window, &attributes) &&
        XTranslateCoordinates(display, *window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        const double centerX = x + attributes.width / 2.0, centerY = y + attributes.height / 2.0;
        const double radius = std::min(attributes.width, attributes.height) / 6.0;
        const auto at = [&](double seconds) {
            const double angle = 2 * std::numbers::pi * seconds / kTurnSeconds;
            return std::pair{static_cast<int>(std::lround(centerX + radius * std::cos(angle))),
                             static_cast<int>(std::lround(centerY + radius * std::sin(angle)))};
        };
        const auto [startX, startY] = at(0);
        movePointer(display, startX, startY);
        std::this_thread::sleep_for(std::chrono::seconds(options.settleSeconds));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        const long long framesBefore = framesPresented(dumpFolder);
        const double cpuBefore = cpuSeconds(pid);
        const auto dragStart = Clock::now();
        const auto interval = std::chrono::duration<double>(1.0 / options.rate);
        const auto dragEnd = dragStart + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options.seconds));
        for (auto next = dragStart; next < dragEnd;) {
            next += std::chrono::duration_cast<Clock::duration>(interval);
            std::this_thread::sleep_until(next);
            const auto [px, py] = at(std::chrono::duration<double>(next - dragStart).count());
            movePointer(display, px, py);
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - dragStart).count();
        const long long framesAfter = framesPresented(dumpFolder);
        const double cpu = cpuSeconds(pid) - cpuBefore;
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);

        run.cpuPercent = 100.0 * cpu / elapsed;
        if (framesBefore >= 0 && framesAfter >= framesBefore) {
            run.frames = framesAfter - framesBefore;
            run.fps = static_cast<double>(run.frames) / elapsed;
            if (run.frames > 0) run.cpuMsPerFrame = 1000.0 * cpu / static_cast<double>(run.frames);
        }
    }
    stop(pid);
    fs::remove_all(home);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    fs::path bin = ORVALIS_BIN_DIR;
    std::vector<fs::path> models;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--seconds" && i + 1 < argc)
            options.seconds = std::max(0.5, std::atof(argv[++i]));
        else if (argument == "--rate" && i + 1 < argc)
            options.rate = std::clamp(std::atoi(argv[++i]), 1, 2000);
        else if (argument == "--bin" && i + 1 < argc)
            bin = argv[++i];
        else
            models.emplace_back(fs::absolute(argument));
    }
    if (models.empty()) models = defaultModels(ORVALIS_TEST_MODELS);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_orbit: no X display (set DISPLAY)\n");
        return 2;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "bench_orbit: the X display has no XTEST extension\n");
        XCloseDisplay(display);
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);

    const std::vector<Program> programs = programsToCompare(bin);

    std::map<std::pair<std::string, std::string>, std::vector<Run>> results;
    bool counted = false;
    for (const fs::path& model : models) {
        for (int run = 0; run < options.runs; ++run) {
            for (const Program& program : programs) {
                const Run r = measure(display, program, model, options);
                counted = counted || r.frames >= 0;
                std::printf("%-28s %-8s run %d: %6lld frames  %7.2f fps  cpu %6.2f ms/frame  %6.1f %% core\n",
                            model.filename().c_str(), program.name.c_str(), run + 1, r.frames, r.fps,
                            r.cpuMsPerFrame, r.cpuPercent);
                std::fflush(stdout);
                results[{model.filename().string(), program.name}].push_back(r);
            }
        }
    }
    if (!counted)
        std::fprintf(stderr, "bench_orbit: no frame was counted; Mesa's HUD (GALLIUM_HUD) needs a Gallium driver\n");

    std::printf("\n%-28s %-8s %10s %8s %14s %12s\n", "model", "program", "fps", "/ f3d", "cpu ms/frame",
                "cpu % core");
    for (const fs::path& model : models) {
        const std::string name = model.filename().string();
        const auto medianOf = [&](const std::string& program, double Run::*field) {
            std::vector<double> values;
            for (const Run& r : results[{name, program}]) values.push_back(r.*field);
            return median(values);
        };
        const double f3dFps = results.count({name, "f3d"}) ? medianOf("f3d", &Run::fps) : -1;
        for (const Program& program : programs) {
            const double fps = medianOf(program.name, &Run::fps);
            char ratio[32] = "-";
            if (f3dFps > 0 && fps > 0) std::snprintf(ratio, sizeof ratio, "%.2f", fps / f3dFps);
            std::printf("%-28s %-8s %10.2f %8s %14.2f %12.1f\n", name.c_str(), program.name.c_str(), fps, ratio,
                        medianOf(program.name, &Run::cpuMsPerFrame), medianOf(program.name, &Run::cpuPercent));
        }
    }
    XCloseDisplay(display);
    return 0;
}
