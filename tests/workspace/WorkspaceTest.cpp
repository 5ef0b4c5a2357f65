/*
 * Tests Workspace's lookup of desktop entries and MIME associations, and its launching of them,
 * against hand-made XDG folders in a temporary directory. Each test builds a Workspace from
 * `directories()`, which points every XDG folder list at the fixture's folders and sets the
 * current desktops. So a Workspace sees only what SetUp wrote, plus anything a test writes before
 * building a fresh Workspace. Every entry runs the same recording script, and each launch is
 * checked by one `program.receive()` call, in launch order.
 */
#include "platform/workspace/Workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "WorkspaceTestSupport.h"

namespace orvalis::workspace {
namespace {

// Hand-made data and config folders: a MIME database, entries in three data folders, and
// association files at several levels of the lookup order.
class WorkspaceTest : public testing::Test {
protected:
    void SetUp() override {
        // With these files, a `.gltf` name (in either case) gets model/gltf+json, whose parent
        // chain runs application/json, then text/plain. So text/plain entries such as
        // editor.desktop count as parent-type handlers of a model.
        dir.write("data-b/mime/globs2", "50:model/gltf+json:*.gltf\n50:text/plain:*.txt\n");
        dir.write("data-b/mime/subclasses", "model/gltf+json application/json\napplication/json text/plain\n");
        // The alias makes viewer.desktop, which declares only application/x-gltf, a handler of
        // model/gltf+json.
        dir.write("data-b/mime/aliases", "application/x-gltf model/gltf+json\n");

        // One Exec line for every entry, so whichever entry a launch picks, its arguments arrive
        // on the same pipe.
        const std::string run = "Exec=" + program.execLine("%f") + "\n";
        const auto app = [&](const std::string& where, const std::string& body) {
            dir.write(where, test::desktopFile(body + "\n" + run));
        };
        // data-home comes first in the lookup order, then data-a, then data-b, so a data-home
        // entry hides a same-named one further down.
        app("data-home/applications/user.desktop", "Name=User App\nMimeType=model/gltf+json;");
        // Hidden=true here masks data-a's masked.desktop, which has the same id.
        app("data-home/applications/masked.desktop", "Name=Masked\nHidden=true\nMimeType=model/gltf+json;");
        app("data-a/applications/masked.desktop", "Name=Masked Below\nMimeType=model/gltf+json;");
        app("data-a/applications/viewer.desktop", "Name=Viewer\nName[de]=Betrachter\nMimeType=application/x-gltf;");
        app("data-a/applications/editor.desktop", "Name=Editor\nMimeType=text/plain;");
        app("data-a/applications/anything.desktop", "Name=Anything\nMimeType=application/octet-stream;");
        app("data-a/applications/removed.desktop", "Name=Removed\nMimeType=model/gltf+json;");
        app("data-a/applications/quiet.desktop", "Name=Quiet\nNoDisplay=true\nMimeType=model/gltf+json;");
        app("data-a/applications/kde.desktop", "Name=KDE Only\nOnlyShowIn=KDE;\nMimeType=model/gltf+json;");
        app("data-a/applications/notgnome.desktop", "Name=Not GNOME\nNotShowIn=GNOME;\nMimeType=model/gltf+json;");
        // TryExec names a program that does not exist, so the entry is treated as not installed
        // and is never returned.
        app("data-a/applications/gone.desktop", "Name=Gone\nTryExec=/nonexistent/gone\nMimeType=model/gltf+json;");
        // An entry in a subfolder gets its path below applications with '/' turned to '-', so its
        // id is vendor-tool.desktop.
        app("data-a/applications/vendor/tool.desktop", "Name=Vendor Tool\nMimeType=model/gltf+json;");
        app("data-a/applications/browser.desktop", "Name=Browser\nMimeType=x-scheme-handler/https;");
        app("data-a/applications/files.desktop", "Name=Files\nMimeType=inode/directory;");
        // Shadowed by data-a's viewer.desktop, so its MimeType never counts.
        app("data-b/applications/viewer.desktop", "Name=Viewer Below\nMimeType=model/gltf+json;");
        // Declares no MimeType: it is associated only through the Added Associations line below.
        app("data-b/applications/added.desktop", "Name=Added");
        app("data-b/applications/other-browser.desktop", "Name=Other Browser\nMimeType=x-scheme-handler/https;");

        // missing.desktop has no entry, so it is skipped in both lists; removed.desktop declares
        // gltf but is taken out here.
        dir.write("config-home/mimeapps.list",
                  "[Default Applications]\n"
                  "model/gltf+json=missing.desktop;vendor-tool.desktop;\n"
                  "[Added Associations]\n"
                  "model/gltf+json=added.desktop;missing.desktop;\n"
                  "[Removed Associations]\n"
                  "model/gltf+json=removed.desktop;\n");
        // Desktop-specific files set defaults only.
        dir.write("config-home/gnome-mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/https=other-browser.desktop;\n"
                  "[Added Associations]\nmodel/gltf+json=editor.desktop;\n");
        // A less important folder cannot remove what a more important one holds.
        dir.write("data-b/applications/mimeapps.list", "[Removed Associations]\nmodel/gltf+json=user.desktop;\n");
    }

    // The default desktops include GNOME, so gnome-mimeapps.list is read. config-a starts empty;
    // one test writes a list into it before building a fresh Workspace.
    XdgDirectories directories(std::vector<std::string> desktops = {"ubuntu", "GNOME"}) const {
        XdgDirectories d;
        d.dataHome = dir.str() + "/data-home";
        d.dataDirs = {dir.str() + "/data-a", dir.str() + "/data-b"};
        d.configHome = dir.str() + "/config-home";
        d.configDirs = {dir.str() + "/config-a"};
        d.currentDesktops = std::move(desktops);
        return d;
    }

    // Only ids are compared, so a mismatch shows the order directly.
    static std::vector<std::string> ids(const std::vector<DesktopEntry>& entries) {
        std::vector<std::string> out;
        for (const DesktopEntry& entry : entries) out.push_back(entry.id);
        return out;
    }

    // Declared before `program`, so the folder exists when RecordingProgram's constructor writes
    // its script and pipe into it.
    test::TempDir dir;
    test::RecordingProgram program{dir, "bin/record"};
};

TEST_F(WorkspaceTest, ApplicationsForAFileFollowTheAssociationRules) {
    const Workspace workspace(directories());
    const std::string model = dir.write("models/Duck.GLTF", "{}");
    // The default first; then the type's own associations folder by folder (added ones,
    // then entries); then the parent types' (text/plain), the generic type last. Removed,
    // hidden, masked, undisplayed, other-desktop and uninstallable entries are left out.
    EXPECT_EQ(ids(workspace.applicationsForFile(Url::fileURL(model))),
              (std::vector<std::string>{"vendor-tool.desktop", "added.desktop", "user.desktop", "viewer.desktop",
                                        "editor.desktop", "anything.desktop"}));

    // The masked entry of the less important folder stays hidden; the more important copy
    // of viewer.desktop is the one that counts.
    EXPECT_FALSE(workspace.entry("masked.desktop"));
    // The TryExec check also keeps the entry from lookup by id, not just from lists.
    EXPECT_FALSE(workspace.entry("gone.desktop"));
    ASSERT_TRUE(workspace.entry("viewer.desktop"));
    EXPECT_EQ(workspace.entry("viewer.desktop")->name, "Viewer");
    // The path is that of the data-a file, not data-b's copy.
    EXPECT_EQ(workspace.entry("viewer.desktop")->path, dir.str() + "/data-a/applications/viewer.desktop");

    // NoDisplay and desktop filters hide entries from lists, not from the associations.
    const auto associated = workspace.associatedIds("model/gltf+json");
    // Only associations are listed here, in the fixture's order: added ones, then data-home's,
    // then data-a's (listed alphabetically in the expected value). Removed, masked and uninstalled
    // entries are still left out, and editor.desktop is absent because it declares only
    // text/plain.
    EXPECT_EQ(associated, (std::vector<std::string>{"added.desktop", "user.desktop", "kde.desktop", "notgnome.desktop",
                                                   "quiet.desktop", "vendor-tool.desktop", "viewer.desktop"}));
    // Under KDE the KDE-only entry shows, and the GNOME-only default file is not read.
    const Workspace kde(directories({"KDE"}));
    // Under KDE, kde.desktop passes OnlyShowIn and notgnome.desktop passes NotShowIn, so both now
    // appear.
    const auto kdeList = ids(kde.applicationsForFile(Url::fileURL(model)));
    EXPECT_NE(std::find(kdeList.begin(), kdeList.end(), "kde.desktop"), kdeList.end());
    EXPECT_NE(std::find(kdeList.begin(), kdeList.end(), "notgnome.desktop"), kdeList.end());
}

TEST_F(WorkspaceTest, DefaultsComeFromTheFirstFileThatNamesAnAssociatedEntry) {
    const Workspace workspace(directories());
    // missing.desktop, the first default named, has no entry, so the next default,
    // vendor-tool.desktop, is taken.
    EXPECT_EQ(workspace.defaultApplication("model/gltf+json")->id, "vendor-tool.desktop");
    // The desktop-specific file's default wins over the first associated entry.
    EXPECT_EQ(workspace.defaultApplication("x-scheme-handler/https", false)->id, "other-browser.desktop");
    // Without GNOME in the desktops, gnome-mimeapps.list is not read. The default becomes the
    // first associated https entry, browser.desktop from data-a, ahead of data-b's
    // other-browser.desktop.
    const Workspace elsewhere(directories({"XFCE"}));
    EXPECT_EQ(elsewhere.defaultApplication("x-scheme-handler/https", false)->id, "browser.desktop");
    // A type nobody handles falls back to its parents, not for schemes.
    EXPECT_EQ(workspace.defaultApplication("text/x-log")->id, "editor.desktop");
    EXPECT_FALSE(workspace.defaultApplication("x-scheme-handler/gopher", false));
    // A default that is removed or unassociated is passed over.
    dir.write("config-a/mimeapps.list", "[Default Applications]\ntext/plain=removed.desktop;anything.desktop;\n");
    // removed.desktop declares only gltf and anything.desktop only octet-stream, so neither is
    // associated with text/plain. Both defaults are passed over, and the associated editor.desktop
    // wins.
    EXPECT_EQ(Workspace(directories()).defaultApplication("text/plain")->id, "editor.desktop");
}

TEST_F(WorkspaceTest, EntriesFoundThroughLinksAndAtAnyPath) {
    const std::string target = dir.write("elsewhere/linked.desktop",
                                         test::desktopFile("Name=Linked\nMimeType=model/gltf+json;\nExec=" +
                                                           program.execLine("%f")));
    // A symbolic link in a data folder counts as an entry under the link's own name.
    std::filesystem::create_symlink(target, dir.path() / "data-home/applications/link.desktop");
    const Workspace workspace(directories());
    ASSERT_TRUE(workspace.entry("link.desktop"));
    // The path reported is the link's, not the target's.
    EXPECT_EQ(workspace.entry("link.desktop")->path, dir.str() + "/data-home/applications/link.desktop");

    // A file outside every data folder is still read by path; its id is its file name.
    const auto outside = workspace.entryAtPath(target);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->id, "linked.desktop");
    EXPECT_EQ(workspace.entryAtPath(dir.str() + "/data-a/applications/vendor/tool.desktop")->id, "vendor-tool.desktop");
    // A path with no file yields nothing rather than an error.
    EXPECT_FALSE(workspace.entryAtPath(dir.str() + "/nothing.desktop"));
}

// A pipe where an association list, a MIME database file or a desktop entry belongs is
// passed over at once, as a missing file is: reading the folders never waits for a writer.
TEST_F(WorkspaceTest, PipesInPlaceOfItsFilesArePassedOverWithoutWaiting) {
    const std::string model = dir.write("models/Duck.gltf", "{}");
    const std::vector<std::string> everywhere = ids(Workspace(directories()).applicationsForFile(Url::fileURL(model)));
    const auto limit = std::chrono::seconds(10);
    // The two association lists and a MIME database file are each swapped in turn for a FIFO.
    for (const char* file : {"config-home/mimeapps.list", "config-home/gnome-mimeapps.list", "data-b/mime/subclasses"}) {
        SCOPED_TRACE(file);
        const std::string kept = dir.str() + "/kept";
        // The real file is moved aside and put back after the check, so the next round starts from
        // the full fixture.
        std::filesystem::rename(dir.path() / file, kept);
        test::makeFifo(dir.path() / file);
        std::vector<std::string> found;
        EXPECT_TRUE(test::returnsWithin(
            limit, [&] { found = ids(Workspace(directories()).applicationsForFile(Url::fileURL(model))); },
            dir.path() / file));
        // The remaining folders still supply entries, so a list is still found with the file gone.
        EXPECT_FALSE(found.empty());
        std::filesystem::remove(dir.path() / file);
        std::filesystem::rename(kept, dir.path() / file);
    }
    // After every file is restored, the result matches the first run, so the swaps left nothing
    // behind.
    EXPECT_EQ(ids(Workspace(directories()).applicationsForFile(Url::fileURL(model))), everywhere);

    const Workspace workspace(directories());
    test::makeFifo(dir.path() / "elsewhere/pipe.desktop");
    std::optional<DesktopEntry> entry;
    EXPECT_TRUE(test::returnsWithin(
        limit, [&] { entry = workspace.entryAtPath(dir.str() + "/elsewhere/pipe.desktop"); },
        dir.path() / "elsewhere/pipe.desktop"));
    // A FIFO in place of a desktop file gives no entry.
    EXPECT_FALSE(entry);
}

TEST_F(WorkspaceTest, OpeningFilesAndUrlsLaunchesTheChosenEntry) {
    const Workspace workspace(directories());
    // The space, apostrophe and double quotes in the path check that the Exec quoting passes it on
    // as one argument.
    const std::string model = dir.write("my models/it's \"the\" duck.gltf", "{}");

    ASSERT_TRUE(workspace.openFiles({Url::fileURL(model)}, dir.str() + "/data-a/applications/viewer.desktop"));
    // receive returns one bracketed line per argument, so a single line means exactly one file
    // argument.
    EXPECT_EQ(program.receive(), std::vector<std::string>{"[" + model + "]"});

    // The gltf default is vendor-tool.desktop, which runs the same script.
    ASSERT_TRUE(workspace.open(Url::fileURL(model)));  // its type's default
    EXPECT_EQ(program.receive(), std::vector<std::string>{"[" + model + "]"});

    const Url page = *Url::parse("https://example.com/page?q=1");
    // Under the default GNOME desktops, other-browser.desktop from the desktop-specific list runs;
    // the URL is passed as it stands.
    ASSERT_TRUE(workspace.open(page));  // the scheme's default entry
    EXPECT_EQ(program.receive(), std::vector<std::string>{"[https://example.com/page?q=1]"});

    // A folder URL is opened through inode/directory, handled by files.desktop, and the script
    // gets the folder's plain path.
    const Url folder = Url::fileURL(dir.str() + "/my models", true);
    ASSERT_TRUE(workspace.open(folder));
    EXPECT_EQ(program.receive(), std::vector<std::string>{"[" + dir.str() + "/my models]"});

    const auto unhandled = workspace.open(*Url::parse("gopher://example.com/"));
    ASSERT_FALSE(unhandled);
    EXPECT_EQ(unhandled.error().code, kWorkspaceNoApplication);
    // The model file itself is given as the application path; it is no desktop entry.
    const auto notAnApp = workspace.openFiles({Url::fileURL(model)}, model);
    ASSERT_FALSE(notAnApp);
    EXPECT_EQ(notAnApp.error().code, kWorkspaceNotAnApplication);
}

}  // namespace
}  // namespace orvalis::workspace
