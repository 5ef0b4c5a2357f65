// The open-with menu over hand-made freedesktop folders: what the menu lists and in which
// order, launching the chosen application with the file as exactly one argument, the choose
// panel and the failure alert (through a presenter of the test's own).
#include "PreviewSceneUI/widgets/OpenWithApplicationMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <map>
#include <set>

#include "platform/ui/Presenter.h"
#include "support/GuiTestSupport.h"
#include "workspace/WorkspaceTestSupport.h"

namespace orvalis {
namespace {

// Records what the menu asks the user and answers as the test says.
class RecordingPresenter : public ui::Presenter {
public:
    std::vector<ui::Alert> alerts;
    // Completion of the most recent alert, kept so the test decides when and with which button the
    // alert is dismissed.
    std::function<void(int)> pendingAlert;
    std::vector<ui::ApplicationChoice> offered;
    std::string panelTitle;
    std::string choice;  // what the panel answers; empty: cancelled

    void presentAlert(const ui::Alert& alert, QWidget*, std::function<void(int)> done) override {
        alerts.push_back(alert);
        pendingAlert = std::move(done);
    }
    // The open panel answers at once with no paths, as if cancelled.
    void presentOpenPanel(const ui::OpenPanelOptions&, QWidget*, std::function<void(std::vector<std::string>)> done) override {
        done({});
    }
    // Records the title and the offered applications, then answers before returning, so the
    // effects of chooseApplication are visible right after that call.
    void presentApplicationPanel(const std::string& title, const std::vector<ui::ApplicationChoice>& applications,
                                 QWidget*, std::function<void(std::string)> done) override {
        panelTitle = title;
        offered = applications;
        done(choice);
    }
};

// The three texts, in order: the tool tip, the failure alert title and the choose item title.
OpenWithApplicationMenuText englishText() {
    return {"Open in Another App", "Couldn\u2019t Open File", "Open with Other App\u2026"};
}

class OpenWithApplicationMenuTest : public testing::Test {
protected:
    void SetUp() override {
        // The glob file maps *.gltf to model/gltf+json with weight 50, which is what ties the test
        // models to Recorder.
        dir.write("data/mime/globs2", "50:model/gltf+json:*.gltf\n");
        // The recording program's Exec line, with %f as the file placeholder.
        const std::string run = "Exec=" + program.execLine("%f") + "\n";
        // Recorder declares the glTF type and names an icon no theme provides. Other declares no
        // type, so it appears only in the choose panel.
        dir.write("data/applications/recorder.desktop",
                  test::desktopFile("Name=Recorder\nIcon=no-such-icon-anywhere\nMimeType=model/gltf+json;\n" + run));
        dir.write("data/applications/other.desktop", test::desktopFile("Name=Other\nNoDisplay=false\n" + run));
        // The shared presenter routes the menu's alerts and panels to the recorder. TearDown
        // clears it so no later code reaches this fixture's destroyed presenter.
        ui::Presenter::setShared(&presenter);
    }
    void TearDown() override { ui::Presenter::setShared(nullptr); }

    // Builds a fresh menu on each call, shows separators as "---", and deletes the menu through
    // the unique_ptr.
    std::vector<std::string> menuTitles(OpenWithApplicationMenu& menu) {
        std::unique_ptr<QMenu> shown(menu.makeMenu(nullptr));
        std::vector<std::string> titles;
        for (QAction* action : shown->actions())
            titles.push_back(action->isSeparator() ? "---" : action->text().toStdString());
        return titles;
    }

    // dir is declared first so it exists before the program and environment members that use its
    // path. Members are destroyed in reverse, so the environment is restored before the folder
    // goes.
    test::TempDir dir;
    test::RecordingProgram program{dir, "bin/record"};
    test::ScopedEnv dataHome{"XDG_DATA_HOME", dir.str() + "/data"};
    // The system-wide data and config dirs point at a folder that is never written, so only the
    // applications written by the test can be found.
    test::ScopedEnv dataDirs{"XDG_DATA_DIRS", dir.str() + "/none"};
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", dir.str() + "/config"};
    test::ScopedEnv configDirs{"XDG_CONFIG_DIRS", dir.str() + "/none"};
    RecordingPresenter presenter;
};

TEST_F(OpenWithApplicationMenuTest, ListsDestinationsThenApplicationsThenTheChooseItem) {
    const std::string model = dir.write("models/Box.gltf", "{}");
    OpenWithApplicationMenu menu(Url::fileURL(model), {{"web", "On the Web", *Url::parse("https://example.org/"), {}}},
                                 englishText(), [] {});
    // Before the list has loaded only the destinations and the choose item are there.
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"On the Web", "---", "Open with Other App\u2026"}));
    // The application list loads asynchronously, so the test waits for it with a bound of 2000.
    ASSERT_TRUE(test::waitFor([&] { return menu.applicationsLoaded(); }, 2000));
    EXPECT_EQ(menuTitles(menu),
              (std::vector<std::string>{"On the Web", "---", "Recorder", "---", "Open with Other App\u2026"}));
    // The item carries the identity of the application it opens.
    std::unique_ptr<QMenu> shown(menu.makeMenu(nullptr));
    // Index 2 is Recorder: "On the Web" comes first, then a separator.
    EXPECT_EQ(shown->actions()[2]->data().toString().toStdString(), menu.applications().front().id());

    EXPECT_EQ(menu.button()->toolTip(), "Open in Another App");
    EXPECT_EQ(menu.button()->accessibleName(), "Open in Another App");
}

TEST_F(OpenWithApplicationMenuTest, AFileNoApplicationOpensHasOnlyTheChooseItem) {
    const std::string other = dir.write("models/notes.txt", "x");
    OpenWithApplicationMenu menu(Url::fileURL(other), {}, englishText(), [] {});
    ASSERT_TRUE(test::waitFor([&] { return menu.applicationsLoaded(); }, 2000));
    // With no glob matching .txt, no application is listed and no separators surround the choose
    // item.
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"Open with Other App\u2026"}));

    // Another file in the same menu lists its own applications once loaded.
    menu.setFileURL(Url::fileURL(dir.write("models/Box.gltf", "{}")));
    ASSERT_TRUE(test::waitFor([&] { return menu.applicationsLoaded(); }, 2000));
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"Recorder", "---", "Open with Other App\u2026"}));
}

TEST_F(OpenWithApplicationMenuTest, ChosenApplicationGetsThePathAsOneArgument) {
    // The second name has spaces, an apostrophe, double quotes and $HOME. One bracketed argument
    // back shows the path was neither split nor expanded.
    for (const std::string name : {"Box.gltf", "with spaces/it's \"quoted\" $HOME.gltf"}) {
        SCOPED_TRACE(name);
        const std::string model = dir.write("models/" + name, "{}");
        OpenWithApplicationMenu menu(Url::fileURL(model), {}, englishText(), [] {});
        ASSERT_TRUE(test::waitFor([&] { return menu.applicationsLoaded(); }, 2000));
        std::unique_ptr<QMenu> shown(menu.makeMenu(nullptr));
        ASSERT_EQ(shown->actions().front()->text(), "Recorder");
        shown->actions().front()->trigger();
        // The program reports each argument it got wrapped in brackets.
        EXPECT_EQ(program.receive(), (std::vector<std::string>{"[" + model + "]"}));
        EXPECT_FALSE(menu.openingError());
    }
}

TEST_F(OpenWithApplicationMenuTest, ChoosingOneOfSeveralApplicationsOpensThatOne) {
    // Each extra application passes its own name as a fixed first argument, so the output shows
    // which one ran.
    for (const std::string name : {"second", "third"})
        dir.write("data/applications/" + name + ".desktop",
                  test::desktopFile("Name=" + name + "\nMimeType=model/gltf+json;\nExec=" + program.execLine(name + " %f") + "\n"));
    const std::string model = dir.write("models/Box.gltf", "{}");
    OpenWithApplicationMenu menu(Url::fileURL(model), {}, englishText(), [] {});
    ASSERT_TRUE(test::waitFor([&] { return menu.applicationsLoaded(); }, 2000));
    const std::map<std::string, std::vector<std::string>> runs = {
        {"Recorder", {"[" + model + "]"}},
        {"second", {"[second]", "[" + model + "]"}},
        {"third", {"[third]", "[" + model + "]"}},
    };
    std::unique_ptr<QMenu> shown(menu.makeMenu(nullptr));
    std::set<std::string> chosen;
    for (QAction* action : shown->actions()) {
        const std::string title = action->text().toStdString();
        // Skips separators, the choose item and any title not in the table.
        if (!runs.count(title)) continue;
        SCOPED_TRACE(title);
        action->trigger();
        EXPECT_EQ(program.receive(), runs.at(title));
        chosen.insert(title);
    }
    // Counting distinct triggered titles proves each of the three was both listed and launched.
    EXPECT_EQ(chosen.size(), 3u);  // each was listed and opened itself
}

TEST_F(OpenWithApplicationMenuTest, ChoosePanelListsInstalledApplicationsAndOpensTheChoice) {
    const std::string model = dir.write("models/a b.gltf", "{}");
    OpenWithApplicationMenu menu(Url::fileURL(model), {}, englishText(), [] {});
    // An empty answer stands for cancelling the panel.
    presenter.choice = "";  // cancelled: nothing opens
    menu.chooseApplication();
    EXPECT_EQ(presenter.panelTitle, "Open with Other App\u2026");
    std::vector<std::string> names;
    for (const auto& choice : presenter.offered) names.push_back(choice.name);
    // The panel offers every installed application sorted by name, including Other, which declares
    // no type for this file.
    EXPECT_EQ(names, (std::vector<std::string>{"Other", "Recorder"}));
    EXPECT_TRUE(presenter.alerts.empty());

    // An application that does not take this file type still opens it when chosen.
    presenter.choice = dir.str() + "/data/applications/other.desktop";
    menu.chooseApplication();
    EXPECT_EQ(program.receive(), (std::vector<std::string>{"[" + model + "]"}));
}

TEST_F(OpenWithApplicationMenuTest, AFailedOpenShowsTheAlertUntilDismissed) {
    const std::string model = dir.write("models/Box.gltf", "{}");
    int interactions = 0;
    // The localized default still yields the English texts that the checks below expect.
    OpenWithApplicationMenu menu(Url::fileURL(model), {}, OpenWithApplicationMenuText::localizedDefault(),
                                 [&] { ++interactions; });
    // Opening a file that is not an application fails and raises the alert at once.
    menu.openFile(Url::fileURL(dir.str() + "/models/not-an-application"));
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].messageText, "Couldn\u2019t Open File");
    ASSERT_TRUE(menu.openingError());
    // The alert's detail text is the stored error itself, and that text is non-empty.
    EXPECT_EQ(presenter.alerts[0].informativeText, *menu.openingError());
    EXPECT_FALSE(menu.openingError()->empty());
    EXPECT_EQ(presenter.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    // Answering the alert with its only button clears the stored error.
    presenter.pendingAlert(0);
    EXPECT_FALSE(menu.openingError());

    // A press calls the interaction callback once, before the menu shows.
    menu.button()->click();
    EXPECT_EQ(interactions, 1);
    // Closes any popup the click opened, so none outlives the test.
    for (QMenu* popup : menu.findChildren<QMenu*>()) popup->close();
}

}  // namespace
}  // namespace orvalis
