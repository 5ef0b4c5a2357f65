#pragma once
// The viewer's application delegate: the launch steps (restore the saved folder
// authorizations, connect the file router to the window manager, then on the main queue the
// menus and the Settings window when there is nothing else to show), the open, reopen and
// Open… requests, and the menu bar of every viewer window, Settings included (the
// application menu with "Settings…", File with Open…, Close Window and Quit, Window listing
// the open windows; each reachable with Alt). Main thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

class QMenuBar;
class QWidget;

namespace orvalis {

namespace workspace {
class SingleInstance;
}

class AppDelegate : public QObject {
public:
    // What the delegate calls outside itself; each defaults to the real one.
    struct Hooks {
        std::function<Status()> restoreAuthorizedFolders;  // GltfFolderTokenStore
        std::function<QWidget*(const Url&)> openWindow;    // GltfWindowManager::openWindow
        // Shows the Settings window centred on `requester` (none: on the screen) and returns
        // it; none: the Settings action does nothing.
        std::function<QWidget*(QWidget* requester)> showSettingsWindow;
    };
    explicit AppDelegate(Hooks hooks, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Launch steps, in order: restore the folder authorizations (the launch goes on when it
    // fails); install the router's window-opening action; flush the router; tell a failed
    // restore in an alert over the first window the flush opened (modal to that window), or
    // on its own when it opened none; then, on the main queue and only while the delegate
    // lives, `installWindowMenu` and `showSettingsWindowIfIdle`. From then on the viewer quits
    // when its last window closes.
    void applicationDidFinishLaunching();
    // Closing the last window, Settings included, quits the viewer.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Files from the command line, a desktop entry or a later launch: all to the router.
    void openURLs(const std::vector<Url>& urls);
    // What a later launch handed over (absolute paths or file:// URIs): its files go to the
    // router; none is a reopen, answered with the document windows' visibility.
    void applicationDidReceiveLaunch(const std::vector<std::string>& paths);
    // Serves later launches at `socketPath` (see SingleInstance): each reaches
    // applicationDidReceiveLaunch, until the viewer decides to end (its last window closes,
    // or it quits). From that moment it takes no launch, so that the next one runs a viewer
    // of its own instead of handing its files to a viewer that is ending.
    [[nodiscard]] Status listenForLaunches(const std::string& socketPath);
    // Takes no later launch any more (see listenForLaunches).
    void stopListeningForLaunches();
    // A later launch with no files. With a visible window: true, nothing else; without:
    // shows Settings and answers false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // File > Open…: the open panel, then the chosen files to the router (none: nothing).
    void openDocument(QWidget* parent = nullptr);
    // Gives a window its menu bar once (later calls do nothing).
    void installWindowMenu(QWidget* window);
    // Shows Settings, centred on `requester` when one asked, with the menu bar of a window.
    void showSettingsWindow(QWidget* requester = nullptr);
    // Shows Settings only when no titled window is visible and no file waits in the router.
    // Alerts and panels do not count (they are not windows the viewer can be left with): with
    // one on screen, Settings comes once it is answered.
    void showSettingsWindowIfIdle();

    // The open panel for .gltf files, several at once; `done` gets the chosen file URLs in
    // the panel's order (none when cancelled).
    static void presentOpenPanel(QWidget* parent, std::function<void(std::vector<Url>)> done);

    // The arguments that name local files: paths and file:// URIs (a desktop entry may hand
    // over URIs of other schemes, which the viewer cannot open).
    static std::vector<std::string> localArguments(const std::vector<std::string>& arguments);
    // Files given on a command line or by a desktop entry's %U (paths or file:// URIs),
    // as file URLs, relative paths made absolute against `workingDirectory`.
    static std::vector<Url> urlsFromArguments(const std::vector<std::string>& arguments,
                                              const std::string& workingDirectory);

private:
    Hooks hooks_;
    std::unique_ptr<workspace::SingleInstance> launches_;
    // While the launch flushes the router: the windows it opens.
    std::vector<QPointer<QWidget>>* launchWindows_ = nullptr;
};

}  // namespace orvalis
