/*
 * Tests the MIME database built from shared-mime-info style folders holding globs2, subclasses and
 * aliases files, listed most important first. The fixture writes two folders and also names one
 * that does not exist, then loads all three once per test. typeForFileName and typeForFile map
 * names and paths to types, while canonical and typeAndAncestors resolve aliases, letter case and
 * the subclass chain.
 */
#include "platform/workspace/MimeDatabase.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace orvalis::workspace {
namespace {

class MimeDatabaseTest : public testing::Test {
protected:
    void SetUp() override {
        // The more important folder replaces the globs of text/x-old and adds its own.
        dir.write("high/mime/globs2",
                  "# comment\n"
                  "80:text/x-special:*.special.txt\n"
                  "50:text/x-makefile:Makefile:cs\n"
                  "50:text/x-old:__NOGLOBS__\n"
                  "50:text/x-old:*.new\n");
        dir.write("low/mime/globs2",
                  "50:model/gltf+json:*.gltf\n"
                  "50:model/gltf-binary:*.glb\n"
                  "50:text/plain:*.txt\n"
                  "50:application/zip:*.zip\n"
                  "50:text/x-old:*.old\n"
                  "40:application/x-broken\n");
        dir.write("low/mime/subclasses",
                  "model/gltf+json application/json\n"
                  "application/json application/javascript\n"
                  "application/javascript text/plain\n"
                  "text/x-special text/plain\n");
        dir.write("low/mime/aliases", "application/x-gltf model/gltf+json\n");
        // The missing "absent" folder must not stop the other two from loading.
        db = MimeDatabase::load({dir.str() + "/high", dir.str() + "/low", dir.str() + "/absent"});
    }
    test::TempDir dir;
    MimeDatabase db;
};

TEST_F(MimeDatabaseTest, TypesFromFileNames) {
    // Matching ignores case unless flagged; the weight-80 pattern beats *.txt; "duck.gltf.zip"
    // goes by its last extension; any name without a match, and the empty name, give
    // application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"Duck.gltf", "model/gltf+json"},
        {"DUCK.GLTF", "model/gltf+json"},
        {"duck.glb", "model/gltf-binary"},
        {"duck.gltf.zip", "application/zip"},
        {"notes.txt", "text/plain"},
        {"a.special.txt", "text/x-special"},  // the heavier pattern wins
        {"Makefile", "text/x-makefile"},
        {"makefile", "application/octet-stream"},  // case-sensitive pattern
        {"x.old", "application/octet-stream"},     // replaced by the more important folder
        {"x.new", "text/x-old"},
        {"gltf", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(db.typeForFileName(name), type);
    }
    // An existing folder is typed inode/directory, while a missing path falls back to its file
    // name.
    EXPECT_EQ(db.typeForFile(dir.str()), "inode/directory");
    EXPECT_EQ(db.typeForFile(dir.str() + "/missing/thing.gltf"), "model/gltf+json");
}

TEST_F(MimeDatabaseTest, AncestorsNearestFirstEndingWithTheGenericType) {
    // The chain runs nearest first through the subclasses file and ends with
    // application/octet-stream.
    EXPECT_EQ(db.typeAndAncestors("model/gltf+json"),
              (std::vector<std::string>{"model/gltf+json", "application/json", "application/javascript", "text/plain",
                                        "application/octet-stream"}));
    // An alias and other letter case name the same type.
    EXPECT_EQ(db.typeAndAncestors("Application/X-GLTF"), db.typeAndAncestors("model/gltf+json"));
    EXPECT_EQ(db.canonical("APPLICATION/X-GLTF"), "model/gltf+json");
    // Text types are kinds of text/plain even when undeclared.
    EXPECT_EQ(db.typeAndAncestors("text/x-undeclared"),
              (std::vector<std::string>{"text/x-undeclared", "text/plain", "application/octet-stream"}));
    EXPECT_EQ(db.typeAndAncestors("text/x-special"),
              (std::vector<std::string>{"text/x-special", "text/plain", "application/octet-stream"}));
    // Neither a folder type nor the generic type gains application/octet-stream as an ancestor.
    EXPECT_EQ(db.typeAndAncestors("inode/directory"), std::vector<std::string>{"inode/directory"});
    EXPECT_EQ(db.typeAndAncestors("application/octet-stream"), std::vector<std::string>{"application/octet-stream"});
}

}  // namespace
}  // namespace orvalis::workspace
