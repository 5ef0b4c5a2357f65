// The instruction, extension, about and credits panels in a harness window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "PreviewSceneUI/widgets/ShellAboutPanel.h"
#include "PreviewSceneUI/widgets/ShellAcknowledgmentCard.h"
#include "PreviewSceneUI/widgets/ShellCreditsView.h"
#include "PreviewSceneUI/widgets/ShellExtensionToggleRow.h"
#include "PreviewSceneUI/widgets/ShellInstructionCard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// Collects each delayed task as a (delay, work) pair instead of running it, so a test can check
// the delay and run the work itself, in any order or not at all.
struct RecordedPanelScheduler {
    std::vector<std::pair<int, std::function<void()>>> tasks;
    // The scheduler captures `this`, so the recorder must outlive every card built with it; tasks
    // are appended in the order the card schedules them.
    settingspanel::DelayedScheduler scheduler() {
        return [this](int delay, std::function<void()> work) { tasks.emplace_back(delay, std::move(work)); };
    }
};

// The names of the visible, named widgets under `root` in creation order.
std::vector<std::string> visibleParts(const QWidget* root, const std::vector<std::string>& names) {
    // Walks `names` rather than the widget tree, so the result keeps the order of `names`; a name
    // with no matching descendant is skipped, and isVisibleTo(root) judges visibility relative to
    // root, whether or not root itself is shown.
    std::vector<std::string> shown;
    for (const auto& name : names)
        if (auto* widget = root->findChild<QWidget*>(QString::fromStdString(name)); widget && widget->isVisibleTo(root))
            shown.push_back(name);
    return shown;
}

// Object names of the card's optional parts in their layout order; each case's expected list is an
// ordered subset of these.
const std::vector<std::string> kCardParts = {"header",     "extensionSection", "appRow",        "divider",
                                             "footnotes",  "commandBox",       "commandHint",   "settingsButton"};

// Inputs of ShellInstructionCard that a case may vary; an unset optional, an empty vector or false
// means that part is absent.
struct CardFields {
    std::optional<std::string> sectionTitle;
    std::optional<std::string> appName;
    std::vector<ShellExtensionItem> items;
    std::vector<std::string> footnotes;
    std::optional<std::string> hint;
    std::optional<std::string> command;
    bool settingsButton = false;
    std::function<void()> onOpenSettings;
};

// Starts from default fields and lets the lambda set only what one case needs, so each case reads
// as its difference from an empty card.
CardFields with(const std::function<void(CardFields&)>& set) {
    CardFields fields;
    set(fields);
    return fields;
}

// Fixed header texts and button labels keep cases comparable; by default the card schedules on the
// main queue, and tests that must control timing pass a recorded scheduler instead.
std::unique_ptr<ShellInstructionCard> makeCard(CardFields f, settingspanel::DelayedScheduler scheduler =
                                                                     settingspanel::mainQueueScheduler()) {
    auto card = std::make_unique<ShellInstructionCard>(
        "Thumbnails", "Thumbnails of glTF files in the file manager.", "photo.fill", f.sectionTitle, f.appName, f.items,
        f.footnotes, f.hint, f.command, "Copy", "Copied!", f.settingsButton, "Open Settings", f.onOpenSettings, nullptr,
        std::move(scheduler));
    // Sizing to the hint's height and showing the card give the layout real geometry and
    // visibility, which the y-order and isVisibleTo checks rely on.
    card->resize(560, card->sizeHint().height());
    card->show();
    return card;
}

// The first item is enabled and the second is not, so tests can see each toggle mirror its own
// item's flag.
const std::vector<ShellExtensionItem> kItems = {{"eye.fill", "OrvalisExtension", true},
                                                {"photo.fill", "OrvalisThumbnailExtension", false}};

// Each part needs all of its fields: the title or the items alone show no section, the app row and
// divider also need appName, and a hint shows only together with a command.
TEST(ShellInstructionCard, OptionalPartsShowOnlyWithTheirFields) {
    struct Case {
        const char* name;
        std::function<void(CardFields&)> set;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"header only", [](CardFields&) {}, {"header"}},
        {"title without items", [](CardFields& f) { f.sectionTitle = "Extensions"; }, {"header"}},
        {"items without title", [](CardFields& f) { f.appName = "Orvalis"; f.items = kItems; }, {"header"}},
        {"section with app row",
         [](CardFields& f) { f.sectionTitle = "Extensions"; f.appName = "Orvalis"; f.items = kItems; },
         {"header", "extensionSection", "appRow", "divider"}},
        {"section without app row", [](CardFields& f) { f.sectionTitle = "Extensions"; f.items = kItems; },
         {"header", "extensionSection"}},
        {"hint without command", [](CardFields& f) { f.hint = "Run this:"; }, {"header"}},
        {"command with hint", [](CardFields& f) { f.hint = "Run this:"; f.command = "echo"; },
         {"header", "commandBox", "commandHint"}},
        {"footnotes and button", [](CardFields& f) { f.footnotes = {"One.", "Two."}; f.settingsButton = true; },
         {"header", "footnotes", "settingsButton"}},
    };
    for (const auto& c : cases) {
        CardFields fields;
        c.set(fields);
        // A fresh card per case, so parts from one case can't remain visible in the next.
        auto card = makeCard(fields);
        // The case name tags a failure, so the table row that broke is identified.
        EXPECT_EQ(visibleParts(card.get(), kCardParts), c.shown) << c.name;
    }
}

TEST(ShellInstructionCard, SectionRowsFollowTheTitleInOrderAndIgnoreClicks) {
    // No appName is set, so the section holds only its title and the two rows.
    auto card = makeCard(with([](CardFields& f) { f.sectionTitle = "Extensions"; f.items = kItems; }));
    QWidget* section = card->findChild<QWidget*>("extensionSection");
    ASSERT_NE(section, nullptr);
    const auto rows = section->findChildren<ShellExtensionToggleRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->item().extensionName, "OrvalisExtension");
    EXPECT_EQ(rows[1]->item().extensionName, "OrvalisThumbnailExtension");
    // The title label sits above the first row, and the rows stack in the order of kItems.
    EXPECT_LT(section->findChild<QLabel*>("extensionSectionTitle")->y(), rows[0]->y());
    EXPECT_LT(rows[0]->y(), rows[1]->y());
    EXPECT_TRUE(rows[0]->toggle()->isChecked());
    EXPECT_FALSE(rows[1]->toggle()->isChecked());
    // A real mouse click on the second toggle leaves it unchecked, and the toggle is disabled: the
    // rows only display each item's flag.
    QTest::mouseClick(rows[1]->toggle(), Qt::LeftButton);
    EXPECT_FALSE(rows[1]->toggle()->isChecked());
    EXPECT_FALSE(rows[1]->toggle()->isEnabled());
}

// Identity is the extension name alone, so items with different icons or flags share an id;
// equality and hashing compare whole items, so the two equal items collapse to one set entry.
TEST(ShellExtensionItem, IdentityIsTheNameAndEqualityAllFields) {
    const ShellExtensionItem a("eye.fill", "Preview", true);
    EXPECT_EQ(a.id, "Preview");
    EXPECT_EQ(a, ShellExtensionItem("eye.fill", "Preview", true));
    EXPECT_NE(a, ShellExtensionItem("eye.fill", "Preview", false));
    EXPECT_EQ(a.id, ShellExtensionItem("cube", "Preview", false).id);
    const std::unordered_set<ShellExtensionItem> set = {a, ShellExtensionItem("eye.fill", "Preview", true)};
    EXPECT_EQ(set.size(), 1u);
}

TEST(ShellInstructionCard, CopyPutsTheCommandOnTheClipboardAndFirstHideCloses) {
    RecordedPanelScheduler recorded;
    // The recorded scheduler holds the hide task, so the popover stays open until the test runs
    // that task.
    auto card = makeCard(with([](CardFields& f) { f.command = "OrvalisThumbnailCacheRefresh"; }), recorded.scheduler());
    // Seeding the clipboard with other text proves the click replaced it.
    QGuiApplication::clipboard()->setText("old text");
    card->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "OrvalisThumbnailCacheRefresh");
    EXPECT_TRUE(card->showCopiedPopover());
    EXPECT_TRUE(card->popover()->isVisible());
    EXPECT_EQ(card->popover()->findChild<QLabel*>()->text(), "Copied!");
    card->copyCommand();  // a second copy while it is open
    // Each copy schedules its own hide, so two copies leave two tasks.
    ASSERT_EQ(recorded.tasks.size(), 2u);
    // The first task's delay is checked at 1000 ms, the value the main-queue test below waits for.
    EXPECT_EQ(recorded.tasks[0].first, 1000);
    // Running the first hide closes the popover and clears the flag, even though a second copy
    // followed it.
    recorded.tasks[0].second();
    EXPECT_FALSE(card->showCopiedPopover());
    EXPECT_FALSE(card->popover()->isVisible());
    // The second hide then finds the popover already closed and leaves the flag false.
    recorded.tasks[1].second();
    EXPECT_FALSE(card->showCopiedPopover());
}

TEST(ShellInstructionCard, DismissingThePopupWritesTheFlagBack) {
    RecordedPanelScheduler recorded;
    auto card = makeCard(with([](CardFields& f) { f.command = "echo"; }), recorded.scheduler());
    card->copyCommand();
    ASSERT_TRUE(card->popover()->isVisible());
    // Closing the popover directly must clear showCopiedPopover too, or the card would still
    // report it open.
    card->popover()->close();  // what a click outside or Escape does
    EXPECT_FALSE(card->showCopiedPopover());
    recorded.tasks[0].second();  // the late hide changes nothing
    EXPECT_FALSE(card->showCopiedPopover());
    EXPECT_FALSE(card->popover()->isVisible());
}

// With the default main-queue scheduler, the popover closes with no help from the test after about
// the scheduled delay.
TEST(ShellInstructionCard, PopupClosesByItselfOnTheMainQueue) {
    auto card = makeCard(with([](CardFields& f) { f.command = "echo"; }));
    QElapsedTimer clock;
    clock.start();
    card->copyCommand();
    // Waits up to 10000 ms for the flag to clear, far longer than the delay.
    ASSERT_TRUE(test::waitFor([&] { return !card->showCopiedPopover(); }, 10000));
    // 900 rather than 1000 leaves a margin for timer precision while still showing the hide was
    // delayed.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_FALSE(card->popover()->isVisible());
}

TEST(ShellInstructionCard, SettingsButtonCallsItsActionOrNothing) {
    int calls = 0;
    // Both captures are by reference, so `calls` must outlive the card's action.
    auto card = makeCard(with([&](CardFields& f) { f.settingsButton = true; f.onOpenSettings = [&] { ++calls; }; }));
    card->settingsButton()->click();
    card->settingsButton()->click();
    EXPECT_EQ(calls, 2);
    // A button asked for with no action is still built, which the ASSERT checks before clicking.
    auto bare = makeCard(with([](CardFields& f) { f.settingsButton = true; }));
    ASSERT_NE(bare->settingsButton(), nullptr);
    bare->settingsButton()->click();  // no action: nothing happens
}

// A bundle folder whose information dictionary holds `info` (numbers as integers).
std::string writeBundle(const test::TempDir& dir, const std::map<std::string, PropertyList>& info) {
    // Copies the map into a property-list dictionary, creates the folder, encodes it as a binary
    // property list and writes Info.plist atomically; EXPECT rather than ASSERT records a failed
    // step without aborting the helper.
    PropertyList::Dictionary dictionary;
    for (const auto& [key, value] : info) dictionary[key] = value;
    const std::string folder = dir.str() + "/Orvalis.app";
    EXPECT_TRUE(createDirectories(folder).has_value());
    const auto bytes = encodeBinaryPropertyList(PropertyList(dictionary));
    EXPECT_TRUE(bytes.has_value());
    EXPECT_TRUE(writeFileAtomically(folder + "/Info.plist", *bytes).has_value());
    return folder;
}

// Display name wins over name; the version line is the prefix, the short version and the build in
// parentheses; values that are not strings fall back to the given name and "1.0 (1)"; an empty
// display name is kept as it is; trailingSpace decides the space after "Version".
TEST(ShellAboutPanel, InformationKeysAndTheirFallbacks) {
    struct Case {
        std::map<std::string, PropertyList> info;
        bool trailingSpace;
        std::string name, version;
    };
    const std::vector<Case> cases = {
        {{{"CFBundleDisplayName", PropertyList::fromString("Orvalis Viewer")},
          {"CFBundleName", PropertyList::fromString("Orvalis")},
          {"CFBundleShortVersionString", PropertyList::fromString("2.3")},
          {"CFBundleVersion", PropertyList::fromString("45")}},
         true, "Orvalis Viewer", "Version 2.3 (45)"},
        {{{"CFBundleName", PropertyList::fromString("Orvalis")}}, false, "Orvalis", "Version1.0 (1)"},
        {{{"CFBundleDisplayName", PropertyList::fromInteger(7)},
          {"CFBundleShortVersionString", PropertyList::fromInteger(3)}},
         true, "Fallback", "Version 1.0 (1)"},
        {{{"CFBundleDisplayName", PropertyList::fromString("")}}, true, "", "Version 1.0 (1)"},
    };
    for (const auto& c : cases) {
        // Each case writes its bundle into its own temporary folder, so no Info.plist carries over
        // between cases.
        test::TempDir dir;
        const Bundle bundle(writeBundle(dir, c.info));
        const ShellAboutInfo info = readAboutInfo(bundle, "Fallback", "Version", c.trailingSpace);
        EXPECT_EQ(info.displayName, c.name);
        EXPECT_EQ(info.versionLine, c.version);
        EXPECT_FALSE(info.copyright.empty());
    }
    test::TempDir dir;
    const Bundle withCopyright(writeBundle(dir, {{"NSHumanReadableCopyright", PropertyList::fromString("(c) 2026")}}));
    EXPECT_EQ(readAboutInfo(withCopyright, "X", "V", true).copyright, "(c) 2026");
}

// The text is split around the first occurrence of the address only: a second occurrence stays in
// the suffix, and no match, including a match that differs only in case, gives two empty parts.
TEST(ShellAboutPanel, EmailLineLinksTheFirstOccurrenceOnly) {
    struct Case {
        std::string text, address, prefix, suffix;
    };
    const std::vector<Case> cases = {
        {"Write to help@orvalis.test for help.", "help@orvalis.test", "Write to ", " for help."},
        {"a@b.c or a@b.c", "a@b.c", "", " or a@b.c"},
        {"No address here.", "a@b.c", "", ""},
        {"Mail A@B.C", "a@b.c", "", ""},  // case-sensitive
    };
    for (const auto& c : cases) {
        const auto [prefix, suffix] = splitAroundAddress(c.text, c.address);
        EXPECT_EQ(prefix, c.prefix) << c.text;
        EXPECT_EQ(suffix, c.suffix) << c.text;
    }
    EXPECT_EQ(mailURL("help@orvalis.test")->absoluteString(), "mailto:help@orvalis.test");
    // A space and '#' in the address are percent-encoded in the mailto URL.
    EXPECT_EQ(mailURL("a b#c@x.test")->absoluteString(), "mailto:a%20b%23c@x.test");
    // Text that can't be turned into a URL yields no URL rather than a malformed one.
    EXPECT_FALSE(mailURL(std::string("bad\xff", 4)).has_value());
}

TEST(ShellAboutPanel, ButtonsAndLinesCallTheirActions) {
    std::vector<Url> opened;
    int credits = 0, primary = 0;
    // The last argument opens URLs, so the email button's link is recorded instead of launched.
    ShellAboutPanel panel("Orvalis", "Version", true, "Acknowledgments", "Questions? Write to help@orvalis.test.",
                          "help@orvalis.test", "Check for Updates", [&] { ++primary; }, [&] { ++credits; }, nullptr,
                          [&](const Url& url) { opened.push_back(url); });
    panel.resize(420, 480);
    panel.show();
    ASSERT_NE(panel.primaryButton(), nullptr);
    panel.primaryButton()->click();
    EXPECT_EQ(primary, 1);
    // The credits line takes real mouse clicks, and each click calls the credits action once.
    QTest::mouseClick(panel.creditsLine(), Qt::LeftButton);
    QTest::mouseClick(panel.creditsLine(), Qt::LeftButton);
    EXPECT_EQ(credits, 2);
    ASSERT_NE(panel.emailButton(), nullptr);
    panel.emailButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].absoluteString(), "mailto:help@orvalis.test");
    // The email text is split into a prefix label, the address button and a suffix label.
    EXPECT_EQ(panel.findChild<QLabel*>("emailPrefix")->text(), "Questions? Write to ");
    EXPECT_EQ(panel.findChild<QLabel*>("emailSuffix")->text(), ".");

    // A title without an action, and no address: no button, a plain line.
    ShellAboutPanel plain("Orvalis", "Version", true, "Credits", "Write to us.", "", "Update", nullptr, [] {}, nullptr,
                          [&](const Url& url) { opened.push_back(url); });
    EXPECT_EQ(plain.primaryButton(), nullptr);
    EXPECT_EQ(plain.emailButton(), nullptr);
    EXPECT_EQ(plain.findChild<QLabel*>("emailText")->text(), "Write to us.");
}

TEST(ShellCreditsView, CardsInOrderAndLinksOpenThroughTheOpener) {
    std::vector<std::string> opened;
    std::vector<ShellAcknowledgmentItem> items = suiteAcknowledgments();
    // An extra item whose link is not a URL, to check that clicks on its card open nothing.
    items.emplace_back("Broken", "A link that is no URL.", "Nobody", "None", "not a url", "");
    // Every opened URL is recorded as its string, in click order.
    ShellCreditsView view("Acknowledgments", items, nullptr, [&](const Url& url) { opened.push_back(url.absoluteString()); });
    view.show();
    // The view opens at 600 by 480 by itself; no size is set here.
    EXPECT_EQ(view.size(), QSize(600, 480));
    const auto cards = view.findChildren<ShellAcknowledgmentCard*>();
    // One card per item, in item order, with the extra item last.
    ASSERT_EQ(static_cast<std::size_t>(cards.size()), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(cards[i]->item(), items[i]);
    EXPECT_EQ(cards[0]->item().title, "Draco");
    EXPECT_EQ(cards[0]->item().license, "Apache License 2.0");
    EXPECT_EQ(cards[1]->item().title, "meshoptimizer");
    EXPECT_EQ(cards[1]->item().license, "MIT License");
    EXPECT_EQ(cards[0]->findChild<QLabel*>("author")->text(), "by Google");
    // The license badge opens the license URL and the link button opens the project URL, in click
    // order.
    cards[0]->licenseBadge()->click();
    cards[0]->linkButton()->click();
    EXPECT_EQ(opened, (std::vector<std::string>{items[0].licenseURL, items[0].url}));
    cards.back()->licenseBadge()->click();
    cards.back()->linkButton()->click();
    // The broken card's clicks open nothing, so the count stays at the first card's two.
    EXPECT_EQ(opened.size(), 2u);

    // An empty list still builds the view with its title and no cards.
    ShellCreditsView empty("Acknowledgments", {}, nullptr, [](const Url&) {});
    EXPECT_TRUE(empty.findChildren<ShellAcknowledgmentCard*>().isEmpty());
    EXPECT_EQ(empty.findChild<QLabel*>("creditsTitle")->text(), "Acknowledgments");
}

}  // namespace
}  // namespace orvalis
