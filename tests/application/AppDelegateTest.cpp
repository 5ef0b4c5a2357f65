// The viewer's delegate on a virtual display: the launch order, the Settings window shown only
// when nothing is on screen and no file waits, the files of a later launch opening in the
// running viewer, and File > Open… through a presenter that answers like a user.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "application/windows/AppDelegate.h"
#include "application/FileRouter.h"
#include "application/windows/GltfWindowManager.h"
#include "application/windows/SettingsWindow.h"
#include "platform/workspace/SingleInstance.h"
#include "platform/ui/Presenter.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// Records what the delegate asks of the presenter; the open panel answers with `chosen`.
class FakePresenter : public ui::Presenter {
public:
    // Alerts stay on screen, answered by nobody, as a desktop may show them.
    bool alertsStayOpen = false;
    std::vector<QPointer<QMessageBox>> openAlerts;
    ~FakePresenter() override {
        for (auto& box : openAlerts) delete box.data();
    }
    std::vector<std::string>* calls = nullptr;
    std::vector<ui::Alert> alerts;
    std::vector<QWidget*> alertParents;
    std::vector<ui::OpenPanelOptions> panels;
    std::vector<std::string> chosen;
    void presentAlert(const ui::Alert& alert, QWidget* parent, std::function<void(int)> done) override {
        if (calls) calls->push_back("alert");
        alerts.push_back(alert);
        alertParents.push_back(parent);
        if (alertsStayOpen) {
            auto* box = new QMessageBox(QMessageBox::Warning, "Orvalis", QString::fromStdString(alert.messageText));
            box->show();
            openAlerts.emplace_back(box);
            return;
        }
        done(0);
    }
    void presentOpenPanel(const ui::OpenPanelOptions& options, QWidget*,
                          std::function<void(std::vector<std::string>)> done) override {
        panels.push_back(options);
        done(chosen);
    }
};

class AppDelegateTest : public testing::Test {
protected:
    void SetUp() override { ui::Presenter::setShared(&presenter); }
    void TearDown() override {
        ui::Presenter::setShared(nullptr);
        for (QWidget* window : opened)
            if (window) window->close();
        for (auto& [window, _] : std::map(GltfWindowManager::shared().windows())) window->close();
        FileRouter::shared().openWindowAction = nullptr;
        FileRouter::shared().flush();
        QApplication::processEvents();
    }

    // A delegate whose outside calls are recorded in `calls`; windows are plain titled widgets.
    AppDelegate::Hooks recordingHooks(Status restoreResult = {}) {
        presenter.calls = &calls;
        AppDelegate::Hooks hooks;
        hooks.restoreAuthorizedFolders = [this, restoreResult] {
            calls.push_back("restore");
            return restoreResult;
        };
        hooks.openWindow = [this](const Url& url) {
            calls.push_back("open " + url.path());
            auto* window = new QWidget;
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->setWindowTitle(QString::fromStdString(url.path()));
            window->show();
            opened.push_back(window);
            return window;
        };
        hooks.showSettingsWindow = [this](QWidget*) -> QWidget* {
            calls.push_back("settings");
            return nullptr;
        };
        return hooks;
    }

    // Hooks that show the real Settings window.
    AppDelegate::Hooks settingsHooks() {
        AppDelegate::Hooks hooks = recordingHooks();
        hooks.showSettingsWindow = [this](QWidget* requester) {
            calls.push_back("settings");
            return orvalis::showSettingsWindow(requester);
        };
        return hooks;
    }
    static QWidget* visibleSettingsWindow() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle() == "Settings") return window;
        return nullptr;
    }
    static bool activate(QWidget* window) {
        window->raise();
        window->activateWindow();
        return test::waitFor([&] { return QApplication::activeWindow() == window; });
    }
    // Runs the event loop with `steps` at their times until the application quits (or 5 s
    // pass: 2); the steps not yet run when it ends never run.
    static int runUntilQuit(const std::vector<std::pair<int, std::function<void()>>>& steps) {
        QObject context;
        QTimer::singleShot(5000, &context, [] { QApplication::exit(2); });
        for (const auto& [milliseconds, step] : steps) QTimer::singleShot(milliseconds, &context, step);
        return QApplication::exec();
    }

    FakePresenter presenter;
    std::vector<std::string> calls;
    std::vector<QPointer<QWidget>> opened;
    test::TempDir dir;
};

// A failed restore is told over the first window of the launch, once it is open: an alert
// opened before the windows would sit under them, unseen.
TEST_F(AppDelegateTest, LaunchRestoresOpensWaitingFilesTellsAFailedRestoreOverTheFirstThenSettles) {
    AppDelegate delegate(recordingHooks(tl::unexpected(Error{"Folders", 3, "The folder list could not be read."})));
    // Files that came before launch finished wait in the router.
    delegate.openURLs({Url::fileURL("/m/a.gltf"), Url::fileURL("/m/b.txt"), Url::fileURL("/m/c.GLTF")});
    EXPECT_TRUE(calls.empty());

    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(calls, (std::vector<std::string>{"restore", "open /m/a.gltf", "open /m/c.GLTF", "alert"}));
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].messageText, "The folder list could not be read.");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(presenter.alertParents[0], opened[0].data());
    // The menus come on the next turn of the main queue; windows are open, so no Settings.
    ASSERT_TRUE(test::waitFor([&] { return opened[0] && opened[0]->findChild<QMenuBar*>(); }));
    QApplication::processEvents();
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(AppDelegateTest, SettingsOpensByItselfOnlyWhenNothingIsOnScreenAndNoFileWaits) {
    {  // nothing opened, nothing waiting: Settings once, after the launch steps
        AppDelegate delegate(recordingHooks());
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(calls, (std::vector<std::string>{"restore"}));
        ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }));
        EXPECT_EQ(calls, (std::vector<std::string>{"restore", "settings"}));
    }
    calls.clear();
    {  // only a non-.gltf file came: still nothing to show
        AppDelegate delegate(recordingHooks());
        delegate.openURLs({Url::fileURL("/m/model.glb")});
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }));
        EXPECT_EQ(calls.back(), "settings");
    }
    calls.clear();
    {  // a file still waits in the router (no window action yet): no Settings
        AppDelegate delegate(recordingHooks());
        FileRouter::shared().openWindowAction = nullptr;
        FileRouter::shared().route({Url::fileURL("/m/waiting.gltf")});
        delegate.showSettingsWindowIfIdle();
        EXPECT_TRUE(calls.empty());
        FileRouter::shared().openWindowAction = [](const Url&) {};
        FileRouter::shared().flush();
    }
    {  // a titled window on screen: no Settings; a frameless one does not count
        AppDelegate delegate(recordingHooks());
        QWidget frameless(nullptr, Qt::FramelessWindowHint);
        frameless.show();
        delegate.showSettingsWindowIfIdle();
        EXPECT_EQ(calls, (std::vector<std::string>{"settings"}));
        QWidget titled;
        titled.setWindowTitle("Box.gltf");
        titled.show();
        delegate.showSettingsWindowIfIdle();
        EXPECT_EQ(calls.size(), 1u);
    }
    {  // the delegate is gone before its end-of-launch turn: nothing runs
        calls.clear();
        auto delegate = std::make_unique<AppDelegate>(recordingHooks());
        delegate->applicationDidFinishLaunching();
        delegate.reset();
        QApplication::processEvents();
        EXPECT_EQ(calls, (std::vector<std::string>{"restore"}));
    }
}

TEST_F(AppDelegateTest, AReopenShowsSettingsOnlyWithoutAVisibleWindow) {
    AppDelegate delegate(recordingHooks());
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(calls, (std::vector<std::string>{"settings"}));
}

TEST_F(AppDelegateTest, ALaterLaunchsFilesOpenInTheRunningViewer) {
    AppDelegate delegate(recordingHooks());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }));  // restore, settings
    calls.clear();

    const std::string socket = dir.str() + "/viewer.socket";
    auto first = workspace::SingleInstance::listen(socket, [&](std::vector<std::string> paths) { delegate.applicationDidReceiveLaunch(paths); });
    ASSERT_TRUE(first) << first.error().message;
    // A second viewer finds the first listening and cannot listen itself. Its check is no
    // launch: the first serves connections one by one, so a reopen would come before the files.
    EXPECT_FALSE(workspace::SingleInstance::listen(socket, [](std::vector<std::string>) {}));

    // A later launch from another folder, as a desktop entry's %U or a command line gives them.
    std::thread launch([&] {
        EXPECT_TRUE(workspace::SingleInstance::forward(
            socket, workspace::SingleInstance::absolutePaths(
                        AppDelegate::localArguments({"rel/one.gltf", "file:///m/two%20words.gltf", "notes.txt", "sftp://host/x.gltf"}),
                        "/work")));
    });
    ASSERT_TRUE(test::waitFor([&] { return calls.size() >= 2; }));
    launch.join();
    EXPECT_EQ(calls, (std::vector<std::string>{"open /work/rel/one.gltf", "open /m/two words.gltf"}));

    // A later launch with no files is a reopen; no document window of the manager is open.
    calls.clear();
    std::thread reopen([&] { EXPECT_TRUE(workspace::SingleInstance::forward(socket, {})); });
    ASSERT_TRUE(test::waitFor([&] { return !calls.empty(); }));
    reopen.join();
    EXPECT_EQ(calls, (std::vector<std::string>{"settings"}));
}

// Once its last window has closed the viewer is ending: a launch from then on finds nobody
// listening and runs a viewer of its own, instead of handing its file to this one, which
// would never open it.
TEST_F(AppDelegateTest, OnceTheLastWindowClosesALaterLaunchRunsAViewerOfItsOwn) {
    AppDelegate delegate(recordingHooks());
    delegate.openURLs({Url::fileURL("/m/only.gltf")});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(opened.size(), 1u);
    const std::string socket = dir.str() + "/viewer.socket";
    ASSERT_TRUE(delegate.listenForLaunches(socket));
    ASSERT_TRUE(std::filesystem::is_socket(socket));

    bool socketLeft = true;
    std::optional<bool> handedOver;
    EXPECT_EQ(runUntilQuit({{0,
                             [&] {
                                 opened[0]->close();
                                 // Before the event loop returns.
                                 socketLeft = std::filesystem::exists(socket);
                                 handedOver = workspace::SingleInstance::forward(socket, {"/m/late.gltf"});
                             }}}),
              0);
    EXPECT_FALSE(socketLeft);
    EXPECT_EQ(handedOver, false);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "open /m/late.gltf"), 0);
}

TEST_F(AppDelegateTest, EachWindowGetsOneMenuBarWhoseShortcutsOpenCloseAndShowSettings) {
    AppDelegate delegate(recordingHooks());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }));
    calls.clear();
    delegate.openURLs({Url::fileURL("/m/first.gltf")});
    ASSERT_EQ(opened.size(), 1u);
    calls.clear();
    QWidget* window = opened[0];
    delegate.installWindowMenu(window);  // a second time changes nothing
    ASSERT_EQ(window->findChildren<QMenuBar*>().size(), 1u);
    QMenuBar* bar = window->findChild<QMenuBar*>();
    QStringList titles;
    for (QAction* action : bar->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&" + (QApplication::applicationName().isEmpty() ? "Orvalis" : QApplication::applicationName()),
                                   "&File", "&Window"}));

    window->activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == window; }));

    // Ctrl+O: the panel for several .gltf files; its choice opens in the panel's order.
    presenter.chosen = {"/m/c.gltf", "/m/a.gltf", "/m/b.gltf"};
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(presenter.panels.size(), 1u);
    EXPECT_TRUE(presenter.panels[0].allowsMultipleSelection);
    EXPECT_FALSE(presenter.panels[0].choosesDirectories);
    EXPECT_EQ(presenter.panels[0].nameFilters, (std::vector<std::string>{"glTF files (*.gltf)"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"open /m/c.gltf", "open /m/a.gltf", "open /m/b.gltf"}));
    // Cancelled: nothing opens.
    calls.clear();
    presenter.chosen.clear();
    window->activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(presenter.panels.size(), 2u);
    EXPECT_TRUE(calls.empty());

    // Ctrl+, shows Settings.
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"settings"}));

    // Ctrl+W closes the active window and no other.
    QPointer<QWidget> first(window);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(opened[1] && opened[1]->isVisible());
}

TEST_F(AppDelegateTest, TheWindowMenuListsTheOpenDocumentWindows) {
    AppDelegate delegate(recordingHooks());
    const std::string box = (test::testDataDir() / "models/Box/Box.gltf").string();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }));
    QWidget* a = GltfWindowManager::shared().openWindow(Url::fileURL(box));
    QWidget* b = GltfWindowManager::shared().openWindow(Url::fileURL(dir.write("other.gltf", "{}")));
    delegate.installWindowMenu(a);
    auto* menu = a->findChild<QMenuBar*>()->findChild<QMenu*>("windowMenu");
    ASSERT_NE(menu, nullptr);
    for (int round = 0; round < 2; ++round) {  // listed anew, never twice
        emit menu->aboutToShow();
        QStringList listed;
        QStringList fixed;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            (action->property("orvalisWindowItem").toBool() ? listed : fixed) << action->text();
        }
        EXPECT_EQ(fixed, (QStringList{"Mi&nimize", "Ma&ximize", "&Raise All"}));
        listed.sort();
        EXPECT_EQ(listed, (QStringList{"Box.gltf", "other.gltf"}));
    }
    b->close();
    QApplication::processEvents();
    emit menu->aboutToShow();
    QStringList listed;
    for (QAction* action : menu->actions())
        if (action->property("orvalisWindowItem").toBool() && !action->isSeparator()) listed << action->text();
    EXPECT_EQ(listed, (QStringList{"Box.gltf"}));
}

TEST_F(AppDelegateTest, AnAlertAtLaunchIsNoWindowToStayWith) {
    presenter.alertsStayOpen = true;
    AppDelegate delegate(recordingHooks(tl::unexpected(Error{"Folders", 3, "The folder list could not be read."})));
    delegate.applicationDidFinishLaunching();
    QTest::qWait(100);
    // The alert is on screen; once answered, nothing is: Settings.
    EXPECT_EQ(calls, (std::vector<std::string>{"restore", "alert"}));
    ASSERT_EQ(presenter.openAlerts.size(), 1u);
    ASSERT_TRUE(presenter.openAlerts[0]->isVisible());
    presenter.openAlerts[0]->accept();
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 3; }, 2000)) << calls.size();
    EXPECT_EQ(calls.back(), "settings");
}

TEST_F(AppDelegateTest, SettingsHasTheWindowMenusOpensCentredOnItsAskerAndClosesWithEscOrCtrlW) {
    AppDelegate delegate(settingsHooks());
    QWidget asker;
    asker.setWindowTitle("asker.gltf");
    asker.setGeometry(60, 80, 1000, 800);
    asker.show();
    delegate.applicationDidFinishLaunching();  // nothing to show: a window is on screen
    delegate.installWindowMenu(&asker);
    ASSERT_TRUE(activate(&asker));
    QTest::keyClick(&asker, Qt::Key_Comma, Qt::ControlModifier);
    QPointer<QWidget> settings = visibleSettingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_LE((settings->geometry().center() - asker.geometry().center()).manhattanLength(), 2);

    // The menus of a document window, with their shortcuts and Alt mnemonics.
    ASSERT_NE(settings->findChild<QMenuBar*>(), nullptr);
    ASSERT_TRUE(activate(settings));
    presenter.chosen = {"/m/from-settings.gltf"};
    QTest::keyClick(settings, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(presenter.panels.size(), 1u);
    EXPECT_EQ(calls.back(), "open /m/from-settings.gltf");
    ASSERT_TRUE(activate(settings));
    QTest::keyClick(settings, Qt::Key_F, Qt::AltModifier);
    auto* fileMenu = settings->findChild<QMenu*>("fileMenu");
    ASSERT_TRUE(test::waitFor([&] { return fileMenu->isVisible(); }, 2000));
    QStringList items;
    for (QAction* action : fileMenu->actions())
        if (!action->isSeparator()) items << action->text() + "\t" + action->shortcut().toString();
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("&Open\u2026\tCtrl+O"), "&Close Window\tCtrl+W", "&Quit\tCtrl+Q"}));
    fileMenu->close();

    ASSERT_TRUE(activate(settings));
    QTest::keyClick(settings, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return settings.isNull(); }, 2000));

    delegate.showSettingsWindow();
    settings = visibleSettingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(activate(settings));
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return settings.isNull(); }, 2000));
}

TEST_F(AppDelegateTest, CtrlQClosesEveryWindowAndQuits) {
    AppDelegate delegate(settingsHooks());
    delegate.openURLs({Url::fileURL("/m/one.gltf"), Url::fileURL("/m/two.gltf")});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_TRUE(test::waitFor([&] { return opened[0]->findChild<QMenuBar*>() != nullptr; }));
    delegate.showSettingsWindow();
    QWidget* settings = visibleSettingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(activate(settings));
    EXPECT_EQ(runUntilQuit({{0, [&] { QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier); }}}), 0);
    for (auto& window : opened) EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_EQ(visibleSettingsWindow(), nullptr);
}

TEST_F(AppDelegateTest, ClosingTheLastWindowSettingsIncludedQuits) {
    AppDelegate delegate(settingsHooks());
    delegate.openURLs({Url::fileURL("/m/only.gltf")});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(opened.size(), 1u);
    delegate.showSettingsWindow();
    QPointer<QWidget> settings = visibleSettingsWindow();
    ASSERT_NE(settings, nullptr);
    bool runningWithSettingsAlone = false;
    EXPECT_EQ(runUntilQuit({{0, [&] { opened[0]->close(); }},
                            {300,
                             [&] {
                                 runningWithSettingsAlone = true;
                                 settings->close();
                             }}}),
              0);
    EXPECT_TRUE(runningWithSettingsAlone);  // the document window was not the last one
}

}  // namespace
}  // namespace orvalis
