/*
 * Tests how a desktop entry's Exec value becomes argument lists and running processes.
 * commandLines expands field codes and quoting into one or more argument vectors, or fails with a
 * workspace error code. launch starts those lines, and RecordingProgram reports each argument it
 * received in brackets. programPath resolves the program the way launch will start it. ScopedEnv
 * and ScopedWorkingFolder change process-wide state, so each holds only for its scope.
 */
#include "platform/workspace/ExecCommand.h"

#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"

namespace orvalis::workspace {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// Fills the fields the codes read: name for %c, icon for %i, and path, the desktop file itself,
// for %k.
DesktopEntry entryWithExec(const std::string& exec, const std::string& icon = "viewer-icon") {
    DesktopEntry entry;
    entry.type = "Application";
    entry.name = "My Viewer";
    entry.exec = exec;
    entry.icon = icon;
    entry.path = "/usr/share/applications/viewer.desktop";
    return entry;
}

TEST(ExecCommandTest, FieldCodesExpandIntoWholeArguments) {
    // Spaces, both quote kinds, "$", a backtick and a backslash must reach the program unchanged
    // as a single argument.
    const Url odd = Url::fileURL("/m/a b \"c\" 'd' $HOME `x` \\.gltf");
    const Url other = Url::fileURL("/m/other.gltf");
    const Url web = *Url::parse("https://example.com/a?b=c");
    struct Case {
        const char* exec;
        std::vector<Url> urls;
        Lines expected;
        std::string icon = "viewer-icon";
    };
    // %f with two files gives one line per file; a non-file URL under %f passes as its full URL;
    // %i yields "--icon" and the icon, or nothing when the icon is empty; deprecated codes and the
    // unknown %z vanish; inside double quotes a backslash escapes ", $, ` and \, and a quoted %f
    // stays literal, so the file is appended.
    const Case cases[] = {
        {"viewer %f", {odd}, {{"viewer", odd.path()}}},
        {"viewer %F", {odd, other}, {{"viewer", odd.path(), other.path()}}},
        {"viewer %f", {odd, other}, {{"viewer", odd.path()}, {"viewer", other.path()}}},
        {"viewer %u", {odd}, {{"viewer", odd.absoluteString()}}},
        {"viewer %U", {other, web}, {{"viewer", other.absoluteString(), web.absoluteString()}}},
        {"viewer %f", {web}, {{"viewer", web.absoluteString()}}},
        {"viewer %f", {}, {{"viewer"}}},
        {"viewer", {odd}, {{"viewer", odd.path()}}},  // no code: the file goes last
        {"viewer %i %f", {other}, {{"viewer", "--icon", "viewer-icon", other.path()}}},
        {"viewer %i %f", {other}, {{"viewer", other.path()}}, ""},
        {"viewer --name=%c %k", {}, {{"viewer", "--name=My Viewer", "/usr/share/applications/viewer.desktop"}}},
        {"viewer 100%% %d %D %n %N %v %m %z %f", {other}, {{"viewer", "100%", other.path()}}},
        {"viewer --file=%f", {odd}, {{"viewer", "--file=" + odd.path()}}},
        {"\"/opt/my viewer/run\" \"two words\" %f", {other}, {{"/opt/my viewer/run", "two words", other.path()}}},
        {"viewer \"a \\\"q\\\" \\$x \\` \\\\ %f\"", {other}, {{"viewer", "a \"q\" $x ` \\ %f", other.path()}}},
        {"viewer 'single %f' back\\ slash", {other}, {{"viewer", "single %f", "back slash", other.path()}}},
        {"  viewer\t  %f  ", {other}, {{"viewer", other.path()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto lines = commandLines(entryWithExec(c.exec, c.icon), c.urls);
        // On failure the error message is printed to explain the case.
        ASSERT_TRUE(lines) << lines.error().message;
        EXPECT_EQ(*lines, c.expected);
    }
}

TEST(ExecCommandTest, BrokenCommandLinesFail) {
    // Either quote kind left open fails, and so does an Exec that is empty or whose only codes
    // expand to nothing.
    const std::pair<const char*, WorkspaceErrorCode> cases[] = {
        {"viewer \"open %f", kWorkspaceUnterminatedQuote},
        {"viewer 'open", kWorkspaceUnterminatedQuote},
        {"", kWorkspaceNoCommand},
        {"%d %n", kWorkspaceNoCommand},
    };
    for (const auto& [exec, code] : cases) {
        SCOPED_TRACE(exec);
        const auto lines = commandLines(entryWithExec(exec), {Url::fileURL("/m/a.gltf")});
        ASSERT_FALSE(lines);
        EXPECT_EQ(lines.error().domain, kWorkspaceErrorDomain);
        EXPECT_EQ(lines.error().code, code);
    }
}

TEST(ExecCommandTest, ALaunchedProgramGetsTheFilePathAsOneArgument) {
    test::TempDir dir;
    // The recorder's folder and file names hold a space and quotes, so its own path must also
    // survive as one word.
    test::RecordingProgram program(dir, "bin dir/record \"args\"");
    // ";&|*" and "$HOME" in the file name show that no shell reads the arguments.
    const std::string strange = dir.write("models/a b \"quoted\" 'single' $HOME;&|*.gltf", "{}");
    const std::string plain = dir.write("models/plain.gltf", "{}");

    struct Case {
        const char* codes;
        std::vector<std::string> files;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"%f", {strange}, {"[" + strange + "]"}},
        {"%F", {strange, plain}, {"[" + strange + "]", "[" + plain + "]"}},
        {"--flag %U", {strange}, {"[--flag]", "[" + Url::fileURL(strange).absoluteString() + "]"}},
        {"", {strange}, {"[" + strange + "]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes);
        DesktopEntry entry = entryWithExec(program.execValue(c.codes));
        std::vector<Url> urls;
        for (const std::string& file : c.files) urls.push_back(Url::fileURL(file));
        ASSERT_TRUE(launch(entry, urls));
        // receive reports through timedOut whether the recorder failed to answer in time.
        bool timedOut = false;
        EXPECT_EQ(program.receive(&timedOut), c.expected);
        EXPECT_FALSE(timedOut);
    }
}

TEST(ExecCommandTest, AMissingProgramFailsWithItsReason) {
    // The program path does not exist, so the launch fails with the operating system's ENOENT.
    const auto launched = launch(entryWithExec("/nonexistent/orvalis-missing %f"), {Url::fileURL("/m/a.gltf")});
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().domain, kProcessLaunchErrorDomain);
    EXPECT_EQ(launched.error().code, ENOENT);
    // The message names the entry so a user can tell which application failed.
    EXPECT_NE(launched.error().message.find("My Viewer"), std::string::npos);
}

// A Terminal=true entry is started as x-terminal-emulator, found on PATH, with "-e" followed by
// the command's own arguments.
TEST(ExecCommandTest, TerminalApplicationsRunInsideTheTerminalEmulator) {
    test::TempDir dir;
    // The only program on the search path: a terminal emulator that records its arguments.
    test::RecordingProgram terminal(dir, "bin/x-terminal-emulator");
    const std::string model = dir.write("a model.gltf", "{}");
    DesktopEntry entry = entryWithExec("vim %f");
    entry.terminal = true;
    {
        test::ScopedEnv path("PATH", dir.str() + "/bin");
        ASSERT_TRUE(launch(entry, {Url::fileURL(model)}));
        EXPECT_EQ(terminal.receive(), (std::vector<std::string>{"[-e]", "[vim]", "[" + model + "]"}));
    }
    {
        // With no terminal emulator on PATH the launch fails with kWorkspaceNoTerminalEmulator
        // instead of a process error.
        test::ScopedEnv path("PATH", dir.str() + "/nothing-here");
        const auto launched = launch(entry, {Url::fileURL(model)});
        ASSERT_FALSE(launched);
        EXPECT_EQ(launched.error().domain, kWorkspaceErrorDomain);
        EXPECT_EQ(launched.error().code, kWorkspaceNoTerminalEmulator);
    }
}

// Changes the process's working folder for a scope.
class ScopedWorkingFolder {
public:
    // The old folder is saved before changing, so the destructor can restore it.
    explicit ScopedWorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// A relative program is found where it will start (Path=), never in the caller's working
// folder: what the check finds is what the launch runs.
TEST(ExecCommandTest, ARelativeProgramIsFoundAndStartedInTheEntrysFolder) {
    // One recorder lives under "entry", the other under the working folder "caller", so a wrong
    // lookup starts the wrong one.
    test::TempDir dir;
    test::RecordingProgram inEntryFolder(dir, "entry/tool");
    test::RecordingProgram inCallerFolder(dir, "caller/other/tool");
    const ScopedWorkingFolder working(dir.path() / "caller");

    DesktopEntry entry = entryWithExec("./tool %f");
    entry.workingDirectory = dir.str() + "/entry";
    // The relative program is joined to Path= without normalising, hence "entry/./tool".
    EXPECT_EQ(programPath(entry), dir.str() + "/entry/./tool");
    ASSERT_TRUE(launch(entry, {Url::fileURL("/m/a.gltf")}));
    EXPECT_EQ(inEntryFolder.receive(), std::vector<std::string>{"[/m/a.gltf]"});

    // Only the caller's folder has "other/tool": nothing to offer, nothing started.
    entry.exec = "other/tool %f";
    // "other/tool" exists only under the caller's folder, so it is neither offered nor started.
    EXPECT_EQ(programPath(entry), std::nullopt);
    const auto launched = launch(entry, {Url::fileURL("/m/a.gltf")});
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().domain, kProcessLaunchErrorDomain);
    EXPECT_EQ(launched.error().code, ENOENT);

    // A relative Path= lies in the caller's working folder, for the check and the start.
    entry.exec = "./tool %f";
    // A relative Path= is itself resolved against the caller's working folder.
    entry.workingDirectory = "other";
    EXPECT_EQ(programPath(entry), dir.str() + "/caller/other/./tool");
    ASSERT_TRUE(launch(entry, {Url::fileURL("/m/b.gltf")}));
    EXPECT_EQ(inCallerFolder.receive(), std::vector<std::string>{"[/m/b.gltf]"});

    // Without Path= the caller's working folder is where it starts.
    entry.exec = "other/tool %f";
    // An empty Path= means the caller's working folder.
    entry.workingDirectory.clear();
    EXPECT_EQ(programPath(entry), dir.str() + "/caller/other/tool");
    ASSERT_TRUE(launch(entry, {Url::fileURL("/m/c.gltf")}));
    EXPECT_EQ(inCallerFolder.receive(), std::vector<std::string>{"[/m/c.gltf]"});
}

}  // namespace
}  // namespace orvalis::workspace
