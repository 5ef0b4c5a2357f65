/*
 * Tests how external applications are chosen to open a glTF file: name normalization, the
 * preferred-rank table, and the rules that drop or keep desktop entries. A fixture builds a
 * private XDG tree with a MIME glob, a subclass chain from glTF to plain text, many entries,
 * symbolic links and an added association. It then compares the workspace's raw listing with what
 * loadApplications offers. A last test installs the suite's own packaged entries and checks that
 * none of them is offered.
 */
#include "PreviewSceneUI/ApplicationDiscovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "support/TestSupport.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;

// Builds a minimal application entry. extra defaults to listing the glTF type and exec to a shell
// command, so each entry differs from a plain one only where a test passes other values.
std::string entryText(const std::string& name, const std::string& extra = "MimeType=model/gltf+json;",
                      const std::string& exec = "sh %f") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nIcon=icon-of-" + name + "\n" +
           extra + "\n";
}

TEST(ApplicationDiscoveryTest, NamesNormalizeToLowerCaseLettersAndDigits) {
    // Normalization keeps only letters and digits, lower-cased. Accented Latin letters lose their
    // marks, dashes and symbols vanish, and letters of other scripts are kept as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"Bambu Studio", "bambustudio"},
        {"UltiMaker Cura", "ultimakercura"},
        {"Creality-Print 5!", "crealityprint5"},
        {"K\xC3\xA9strada", "kestrada"},                    // é
        {"TORN\xE2\x80\x94QUILL\xE2\x84\xA2", "tornquill"},  // em dash, trade mark sign
        {"\xC3\x9C" "ber App", "uberapp"},                  // Ü
        {"\xE5\x88\x87\xE7\x89\x87 3", "\xE5\x88\x87\xE7\x89\x87" "3"},  // letters of other scripts stay
        {"", ""},
    };
    for (const auto& [name, normalized] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ApplicationDiscovery::normalizedApplicationName(name), normalized);
    }
}

TEST(ApplicationDiscoveryTest, PreferredRanksFollowTheTableAndNeedTheWholeName) {
    using ApplicationDiscovery::preferredApplicationRank;
    // A spaced spelling still gets its rank. A name with extra or missing words gets the largest
    // int64, which places it after every ranked application.
    EXPECT_EQ(preferredApplicationRank("Bambu Studio"), 0);
    EXPECT_EQ(preferredApplicationRank("OrcaSlicer"), 1);
    EXPECT_EQ(preferredApplicationRank("Prusa Slicer"), 2);
    EXPECT_EQ(preferredApplicationRank("Snapmaker Orca"), 6);
    EXPECT_EQ(preferredApplicationRank("FlashStudio Desktop"), 7);
    EXPECT_EQ(preferredApplicationRank("CHITUBOX"), 11);
    constexpr auto none = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(preferredApplicationRank("Bambu Studio Beta"), none);
    EXPECT_EQ(preferredApplicationRank("Orca"), none);
    EXPECT_EQ(preferredApplicationRank("Text Editor"), none);
}

// One data folder whose entries cover every rule, a link to an entry of this suite kept
// outside it, and an association file that adds two entries.
class DiscoveryFixture : public testing::Test {
protected:
    void SetUp() override {
        // The glob maps *.gltf to the glTF type, and the subclass file makes plain text an
        // ancestor of it through JSON, which is why the text editor is listed.
        dir.write("data/mime/globs2", "50:model/gltf+json:*.gltf\n");
        dir.write("data/mime/subclasses", "model/gltf+json application/json\napplication/json text/plain\n");
        const auto app = [&](const std::string& id, const std::string& text) {
            dir.write("data/applications/" + id, text);
        };
        app("a-cura.desktop", entryText("UltiMaker Cura"));
        app("a-viewer.desktop", entryText("Viewer"));
        app("bambu-beta.desktop", entryText("Bambu Studio Beta"));
        app("com.velmorrow.Kestrada.desktop", entryText("Model Viewer"));
        app("COM.VelMorrow.HollowMere.desktop", entryText("Another Viewer"));
        app("com.velmorrow.Orvalis.desktop", entryText("Orvalis"));
        app("com.velmorrow.Orvalis.OrvalisExtension.desktop", entryText("Orvalis Preview"));
        app("editor.desktop", entryText("Editor", "MimeType=text/plain;"));
        app("generic.desktop", entryText("Anything", "MimeType=application/octet-stream;"));
        app("mixed.desktop", entryText("Mixed", "MimeType=application/octet-stream;model/gltf+json;"));
        // Its program path does not exist, so this entry is dropped even though its type matches.
        app("missing.desktop", entryText("Missing", "MimeType=model/gltf+json;", "/nonexistent/missing %f"));
        // Lists no type at all; only the added association below puts it on the list.
        app("no-types.desktop", entryText("No Types", ""));
        app("orca.desktop", entryText("OrcaSlicer"));
        app("prusa.desktop", entryText("PrusaSlicer"));
        // Its id is neutral, so it is left out on its display name alone, as EachRuleOnItsOwn
        // shows.
        app("renamed-sibling.desktop", entryText("K\xC3\xA9strada"));
        app("star.desktop", entryText("Star", "MimeType=*/*;"));
        app("zz-bambu.desktop", entryText("Bambu Studio"));
        // Links: one more listing of the viewer, and two to this suite's own entry (one in
        // the data folder, one kept elsewhere).
        fs::create_symlink(dir.path() / "data/applications/a-viewer.desktop",
                           dir.path() / "data/applications/dup-link.desktop");
        fs::create_symlink(dir.path() / "data/applications/com.velmorrow.Orvalis.desktop",
                           dir.path() / "data/applications/self-link.desktop");
        const std::string elsewhere =
            dir.write("build/share/com.velmorrow.Orvalis.OrvalisExtension.desktop", entryText("Preview Build"));
        fs::create_symlink(elsewhere, dir.path() / "data/applications/alias-link.desktop");
        // Added associations come first in the workspace's listing, in the order written here.
        dir.write("config/mimeapps.list", "[Added Associations]\nmodel/gltf+json=star.desktop;no-types.desktop;\n");
        model = dir.write("models/duck.gltf", "{}");
    }

    workspace::Workspace makeWorkspace() const {
        workspace::XdgDirectories d;
        d.dataHome = dir.str() + "/data";
        // A data folder that does not exist keeps system-wide entries out of the test.
        d.dataDirs = {dir.str() + "/no-such-folder"};
        d.configHome = dir.str() + "/config";
        d.currentDesktops = {"GNOME"};
        return workspace::Workspace(d, {});
    }

    test::TempDir dir;
    std::string model;
};

TEST_F(DiscoveryFixture, OffersEveryOtherApplicationOnceWithSlicersFirst) {
    const workspace::Workspace workspace = makeWorkspace();
    // The workspace's own order, before the rules: added associations, then the entries by
    // id, then the parent types' entries.
    std::vector<std::string> listed;
    // The systemOrder of each offered application is its zero-based position in this list:
    // zz-bambu.desktop sits at 17 and editor.desktop at 18.
    for (const auto& entry : workspace.applicationsForFile(Url::fileURL(model))) listed.push_back(entry.id);
    ASSERT_EQ(listed, (std::vector<std::string>{
                          "star.desktop", "no-types.desktop", "COM.VelMorrow.HollowMere.desktop", "a-cura.desktop",
                          "a-viewer.desktop", "alias-link.desktop", "bambu-beta.desktop",
                          "com.velmorrow.Kestrada.desktop", "com.velmorrow.Orvalis.OrvalisExtension.desktop",
                          "com.velmorrow.Orvalis.desktop", "dup-link.desktop", "missing.desktop", "mixed.desktop",
                          "orca.desktop", "prusa.desktop", "renamed-sibling.desktop", "self-link.desktop",
                          "zz-bambu.desktop", "editor.desktop", "generic.desktop"}));

    const auto offered = ApplicationDiscovery::loadApplications(Url::fileURL(model), workspace);
    std::vector<std::string> names;
    std::vector<std::int64_t> orders;
    for (const ExternalApplication& application : offered) {
        names.push_back(application.displayName);
        orders.push_back(application.systemOrder);
    }
    // Ranked slicers come first by rank, then the rest by system order 1, 4, 6, 12, 18. The
    // wildcard, generic, missing and duplicate entries, the suite's own entries and links, and the
    // three tied to the suite by id or name are all gone.
    EXPECT_EQ(names, (std::vector<std::string>{"Bambu Studio", "OrcaSlicer", "PrusaSlicer", "UltiMaker Cura",
                                               "No Types", "Viewer", "Bambu Studio Beta", "Mixed", "Editor"}));
    EXPECT_EQ(orders, (std::vector<std::int64_t>{17, 13, 14, 3, 1, 4, 6, 12, 18}));

    // The id is the entry's file path, not its desktop-file id.
    const ExternalApplication& viewer = offered[5];
    EXPECT_EQ(viewer.applicationURL.path(), dir.str() + "/data/applications/a-viewer.desktop");
    EXPECT_EQ(viewer.id(), dir.str() + "/data/applications/a-viewer.desktop");
    EXPECT_EQ(viewer.iconName, "icon-of-Viewer");
}

TEST_F(DiscoveryFixture, EachRuleOnItsOwn) {
    const workspace::Workspace workspace = makeWorkspace();
    const auto& mime = workspace.mimeDatabase();
    // The file's type followed by its ancestors, which entry types are checked against.
    const std::vector<std::string> types = mime.typeAndAncestors("model/gltf+json");
    const std::set<std::string> suitePaths = ApplicationDiscovery::suiteEntryPaths(workspace);
    EXPECT_EQ(suitePaths.size(), 2u);

    const auto judge = [&](const std::string& id, std::set<std::string>& seenPaths, std::set<std::string>& seenIds) {
        auto entry = workspace.entry(id);
        EXPECT_TRUE(entry) << id;
        // Each call gets system order 0 and the given seen sets, so a case shows one rule apart
        // from any ordering.
        return entry ? ApplicationDiscovery::makeExternalApplication(*entry, 0, suitePaths, seenPaths, seenIds, types, mime)
                     : std::nullopt;
    };
    struct Case {
        const char* id;
        bool offered;
    };
    // The wildcard entry and the one listing only octet-stream are refused. mixed is kept for its
    // glTF type, no-types is kept when judged alone, and editor is kept through the text ancestor.
    // Every suite entry, and every link to one, is refused.
    const Case single[] = {
        {"a-viewer.desktop", true},       {"com.velmorrow.Orvalis.desktop", false},
        {"self-link.desktop", false},     {"alias-link.desktop", false},
        {"com.velmorrow.Orvalis.OrvalisExtension.desktop", false},
        {"missing.desktop", false},       {"generic.desktop", false},
        {"star.desktop", false},          {"mixed.desktop", true},
        {"no-types.desktop", true},       {"editor.desktop", true},
        {"com.velmorrow.Kestrada.desktop", false}, {"COM.VelMorrow.HollowMere.desktop", false},
        {"renamed-sibling.desktop", false},
    };
    for (const Case& c : single) {
        SCOPED_TRACE(c.id);
        // Fresh sets for each case, so no earlier judgment hides a later one.
        std::set<std::string> seenPaths, seenIds;
        EXPECT_EQ(judge(c.id, seenPaths, seenIds).has_value(), c.offered);
    }

    // Seen paths: a second listing of the same file is dropped; a missing program still
    // counts as seen.
    std::set<std::string> seenPaths, seenIds;
    EXPECT_TRUE(judge("a-viewer.desktop", seenPaths, seenIds));
    // dup-link resolves to the viewer's file, which is already in seenPaths.
    EXPECT_FALSE(judge("dup-link.desktop", seenPaths, seenIds));
    EXPECT_FALSE(judge("missing.desktop", seenPaths, seenIds));
    // The missing program's entry is refused, yet its path is still recorded.
    EXPECT_EQ(seenPaths.count(dir.str() + "/data/applications/missing.desktop"), 1u);
}

// The desktop entries exactly as `cmake --install` writes them (file names and text from
// packaging/, the programs present in the bin folder they name) are never offered.
TEST(ApplicationDiscoveryTest, TheInstalledEntriesOfThisSuiteAreNotOffered) {
    test::TempDir dir;
    const std::string bindir = dir.str() + "/bin";
    for (const char* program : {"Orvalis", "OrvalisExtension"}) {
        const std::string path = dir.write("bin/" + std::string(program), "#!/bin/sh\n");
        // Executable programs at the paths the entries name keep the missing-program rule from
        // being what excludes them.
        fs::permissions(path, fs::perms::owner_all);
    }
    // The packaging folder is found two folders above the test data folder.
    const fs::path packaging = fs::path(ORVALIS_TEST_DATA_DIR).parent_path().parent_path() / "packaging";
    std::vector<std::string> installed;
    for (const auto& file : fs::directory_iterator(packaging)) {
        if (file.path().extension() != ".desktop") continue;
        std::ifstream in(file.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Replaces every @BINDIR@, which is 8 characters long, with the temporary bin folder,
        // searching again from the text's start each time.
        for (std::size_t at; (at = text.find("@BINDIR@")) != std::string::npos;) text.replace(at, 8, bindir);
        dir.write("data/applications/" + file.path().filename().string(), text);
        installed.push_back(file.path().filename().string());
    }
    ASSERT_FALSE(installed.empty());
    dir.write("data/applications/other.desktop", entryText("Other Viewer"));
    dir.write("data/mime/globs2", "50:model/gltf+json:*.gltf\n");
    const std::string model = dir.write("models/duck.gltf", "{}");

    workspace::XdgDirectories d;
    d.dataHome = dir.str() + "/data";
    d.dataDirs = {dir.str() + "/no-such-folder"};
    d.configHome = dir.str() + "/config";
    const workspace::Workspace workspace(d, {});
    // The workspace lists the viewer's entry for the file (the preview's is NoDisplay): the
    // rules, not the listing, leave it out.
    std::vector<std::string> listed;
    for (const auto& entry : workspace.applicationsForFile(Url::fileURL(model))) listed.push_back(entry.id);
    // Shows the listing itself includes the suite's viewer entry, so its absence below comes from
    // the rules.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "orvalis.desktop"), listed.end());

    // Each installed file counts as one suite entry path.
    EXPECT_EQ(ApplicationDiscovery::suiteEntryPaths(workspace).size(), installed.size());
    std::vector<std::string> names;
    for (const ExternalApplication& application : ApplicationDiscovery::loadApplications(Url::fileURL(model), workspace))
        names.push_back(application.displayName);
    EXPECT_EQ(names, std::vector<std::string>{"Other Viewer"});
}

}  // namespace
}  // namespace orvalis
