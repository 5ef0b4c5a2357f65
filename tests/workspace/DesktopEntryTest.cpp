/*
 * Tests the desktop-entry parser and its helpers. DesktopEntry::parse reads only the [Desktop
 * Entry] group, decodes escapes, splits lists and picks Name from a locale list; localesFor and
 * preferredLocales build that list from a locale string or from the environment. isLaunchable,
 * isShownIn and findProgram then decide whether a parsed entry can run and whether a desktop shows
 * it, with TempDir, RecordingProgram and ScopedEnv setting up real files and variables for those
 * checks.
 */
#include "platform/workspace/DesktopEntry.h"

#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "platform/workspace/XdgDirectories.h"

namespace orvalis::workspace {
namespace {

TEST(DesktopEntryTest, ReadsTheEntryGroupWithEscapesListsAndLocalizedNames) {
    // The text mixes a comment line, spaced and trailing-blank values, escaped and empty list
    // items, and a second group whose Name and Exec must not leak in; with locales {"de_DE", "de"}
    // there is no Name[de_DE], so Name[de] is taken, while de_DE@euro and fr_FR are not in the
    // list.
    const auto entry = DesktopEntry::parse(
        "# a comment\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Viewer\n"
        "Name[de]=Betrachter\n"
        "Name[de_DE@euro]=Betrachter (Euro)\n"
        "Name[fr_FR]=Visionneuse\n"
        "Exec = viewer\\s--open %f  \n"
        "Icon=org.example.Viewer\n"
        "Path=/opt/viewer\n"
        "MimeType=model/gltf+json;text/x-odd\\;name;;\n"
        "OnlyShowIn=GNOME;KDE;\n"
        "NoDisplay=true\n"
        "Terminal=false\n"
        "\n"
        "[Desktop Action second]\n"
        "Name=Other\n"
        "Exec=other\n",
        {"de_DE", "de"});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Betrachter");
    // "\s" decodes to a space, the blanks around "=" and the two trailing blanks are dropped.
    EXPECT_EQ(entry->exec, "viewer --open %f");
    EXPECT_EQ(entry->icon, "org.example.Viewer");
    EXPECT_EQ(entry->workingDirectory, "/opt/viewer");
    // "\;" keeps a semicolon inside an item, and the empty item from ";;" is dropped.
    EXPECT_EQ(entry->mimeTypes, (std::vector<std::string>{"model/gltf+json", "text/x-odd;name"}));
    EXPECT_EQ(entry->onlyShowIn, (std::vector<std::string>{"GNOME", "KDE"}));
    EXPECT_TRUE(entry->noDisplay);
    // No Hidden key means false.
    EXPECT_FALSE(entry->hidden);

    // localesFor puts de_DE@euro first, so that key beats Name[de].
    const auto euro = DesktopEntry::parse("[Desktop Entry]\nName=Viewer\nName[de_DE@euro]=Euro\nName[de]=De\n",
                                          localesFor("de_DE.UTF-8@euro"));
    EXPECT_EQ(euro->name, "Euro");
    // Nothing in the ja_JP list matches, so the plain Name stays.
    const auto fallback = DesktopEntry::parse("[Desktop Entry]\nName=Viewer\nName[de]=De\n", localesFor("ja_JP.UTF-8"));
    EXPECT_EQ(fallback->name, "Viewer");

    // No [Desktop Entry] group, or no text at all, gives no entry.
    EXPECT_FALSE(DesktopEntry::parse("[Other Group]\nName=x\n", {}));
    EXPECT_FALSE(DesktopEntry::parse("", {}));
}

TEST(DesktopEntryTest, LocalesFromTheEnvironmentInTheRulesOrder) {
    // The codeset is dropped, then the order is lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang.
    EXPECT_EQ(localesFor("sr_RS.UTF-8@latin"),
              (std::vector<std::string>{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));
    EXPECT_EQ(localesFor("zh_CN.UTF-8"), (std::vector<std::string>{"zh_CN", "zh"}));
    EXPECT_EQ(localesFor("fr"), std::vector<std::string>{"fr"});
    // C and POSIX name no language, so they add no locales.
    EXPECT_TRUE(localesFor("C.UTF-8").empty());
    EXPECT_TRUE(localesFor("POSIX").empty());

    // LANGUAGE and LC_ALL are empty and so passed over; LC_MESSAGES is taken before LANG.
    test::ScopedEnv language("LANGUAGE", "");
    test::ScopedEnv all("LC_ALL", "");
    test::ScopedEnv messages("LC_MESSAGES", "pt_BR.UTF-8");
    test::ScopedEnv lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(preferredLocales(), (std::vector<std::string>{"pt_BR", "pt"}));
}

TEST(DesktopEntryTest, WhatMakesAnEntryLaunchableAndShown) {
    test::TempDir dir;
    test::RecordingProgram program(dir, "bin/present");
    const std::string base = "Name=App\nExec=app %f\n";
    struct Case {
        const char* name;
        std::string text;
        bool launchable;
        bool shownInGnome;
    };
    // The case written by hand carries Type=Link; Hidden makes an entry unlaunchable but leaves it
    // shown, while NoDisplay hides it but leaves it launchable.
    const Case cases[] = {
        {"plain", test::desktopFile(base), true, true},
        {"hidden", test::desktopFile(base + "Hidden=true"), false, true},
        {"no display", test::desktopFile(base + "NoDisplay=true"), true, false},
        {"not an application", "[Desktop Entry]\nType=Link\n" + base, false, true},
        {"no name", test::desktopFile("Exec=app"), false, true},
        {"no command", test::desktopFile("Name=App"), false, true},
        {"try-exec present", test::desktopFile(base + "TryExec=" + program.path()), true, true},
        {"try-exec missing", test::desktopFile(base + "TryExec=" + dir.str() + "/bin/absent"), false, true},
        {"try-exec not in PATH", test::desktopFile(base + "TryExec=orvalis-no-such-program-here"), false, true},
        {"try-exec in PATH", test::desktopFile(base + "TryExec=sh"), true, true},
        {"only in KDE", test::desktopFile(base + "OnlyShowIn=KDE;"), true, false},
        {"only in GNOME", test::desktopFile(base + "OnlyShowIn=KDE;GNOME;"), true, true},
        {"not in GNOME", test::desktopFile(base + "NotShowIn=GNOME;"), true, false},
        {"not in XFCE", test::desktopFile(base + "NotShowIn=XFCE;"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = DesktopEntry::parse(c.text, {});
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->isLaunchable(), c.launchable);
        // With desktops {"ubuntu", "GNOME"}, OnlyShowIn needs any one match and NotShowIn hides on
        // any match.
        EXPECT_EQ(entry->isShownIn({"ubuntu", "GNOME"}), c.shownInGnome);
    }
    EXPECT_EQ(findProgram(program.path()), program.path());
    // An existing folder is rejected, so only files count as programs.
    EXPECT_FALSE(findProgram(dir.str() + "/bin"));  // a folder is no program
    // A bare name is looked up along PATH.
    EXPECT_TRUE(findProgram("sh"));
    EXPECT_FALSE(findProgram(""));
}

}  // namespace
}  // namespace orvalis::workspace
