/*
 * Connects the viewer's launches to its windows. The constructor fills missing hooks with the
 * folder-restore and window-manager defaults. listenForLaunches lets later launches pass their
 * paths here: paths go to the file router, and a launch without paths raises the windows or shows
 * settings. applicationDidFinishLaunching sets the router's window action before flushing the
 * buffered files, reports a failed folder restore over the first new window, then on a later turn
 * gives every window its menu bar and shows settings if nothing else is on screen.
 * installWindowMenu builds one menu bar per window, and a second call on the same window does
 * nothing.
 */
#include "application/windows/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include "application/FileRouter.h"
#include "application/windows/GltfWindowManager.h"
#include "platform/workspace/SingleInstance.h"
#include "platform/ui/Presenter.h"
#include "scene-loading/GltfFolderTokenStore.h"

namespace orvalis {

// The settings hook gets no default: showSettingsWindow does nothing while it is empty.
AppDelegate::AppDelegate(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    if (!hooks_.restoreAuthorizedFolders) hooks_.restoreAuthorizedFolders = [] { return GltfFolderTokenStore::restoreAuthorizedFolders(); };
    if (!hooks_.openWindow) hooks_.openWindow = [](const Url& url) { return GltfWindowManager::shared().openWindow(url); };
}

AppDelegate::~AppDelegate() = default;

Status AppDelegate::listenForLaunches(const std::string& socketPath) {
    // A launch that arrives after the delegate is destroyed is dropped.
    QPointer<AppDelegate> self(this);
    auto listening = workspace::SingleInstance::listen(socketPath, [self](std::vector<std::string> paths) {
        if (self) self->applicationDidReceiveLaunch(paths);
    });
    // On failure launches_ keeps its previous value and nothing is connected.
    if (!listening) return fail(listening.error());
    launches_ = std::move(*listening);
    // The viewer decides to end when its last window closes (it then quits) or when it is
    // asked to quit; the event loop may still turn a few times before it returns.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
        // Listening stops only when the last closed window also ends the application; otherwise
        // later launches still reach it.
        if (QGuiApplication::quitOnLastWindowClosed()) stopListeningForLaunches();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::stopListeningForLaunches);
    return {};
}

void AppDelegate::stopListeningForLaunches() {
    if (launches_) launches_->stopListening();
}

void AppDelegate::applicationDidFinishLaunching() {
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    const Status restored = hooks_.restoreAuthorizedFolders();
    FileRouter& router = FileRouter::shared();
    QPointer<AppDelegate> self(this);
    // The router calls this for each window-worthy URL; a null window (nothing opened) gets no
    // menu and is not counted.
    router.openWindowAction = [self](const Url& url) {
        if (!self) return;
        QWidget* window = self->hooks_.openWindow(url);
        if (!window) return;
        self->installWindowMenu(window);
        if (self->launchWindows_) self->launchWindows_->push_back(window);
    };
    // launchWindows_ points at this local vector only during flush and is reset right after, so
    // windows opened later are never added to a vector that no longer exists.
    std::vector<QPointer<QWidget>> launchWindows;
    launchWindows_ = &launchWindows;
    router.flush();
    launchWindows_ = nullptr;
    // A failed restore is told once the launch's windows are on screen: over the first of
    // them, modal to it alone, so that no window of the launch hides it; without a window,
    // on its own.
    if (!restored) {
        ui::Alert alert;
        alert.style = ui::Alert::Style::Warning;
        alert.messageText = restored.error().localizedDescription();
        // With no window from this launch the alert has no parent and stands on its own.
        QWidget* concerned = launchWindows.empty() ? nullptr : launchWindows.front().data();
        ui::Presenter::shared().presentAlert(alert, concerned, [](int) {});
    }
    // Deferred to the event loop, after the flush's windows exist; windows opened by other paths
    // get their menu here too, and installWindowMenu skips those that already have one.
    QTimer::singleShot(0, this, [this] {
        for (auto& [window, _] : GltfWindowManager::shared().windows()) installWindowMenu(window);
        showSettingsWindowIfIdle();
    });
}

void AppDelegate::openURLs(const std::vector<Url>& urls) { FileRouter::shared().route(urls); }

void AppDelegate::applicationDidReceiveLaunch(const std::vector<std::string>& paths) {
    // Paths from another launch are made absolute against "/" and routed; an empty list is a plain
    // relaunch.
    if (!paths.empty()) {
        openURLs(urlsFromArguments(paths, "/"));
        return;
    }
    bool visible = false;
    // A window counts as visible only when shown and not minimized.
    for (auto& [window, _] : GltfWindowManager::shared().windows()) visible |= window->isVisible() && !window->isMinimized();
    if (applicationShouldHandleReopen(visible)) {
        for (auto& [window, _] : GltfWindowManager::shared().windows()) window->raise();
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    // Returns false after showing settings, so the windows are raised only when one is already
    // visible.
    if (hasVisibleWindows) return true;
    showSettingsWindow();
    return false;
}

void AppDelegate::openDocument(QWidget* parent) {
    presentOpenPanel(parent, [](std::vector<Url> urls) {
        if (!urls.empty()) FileRouter::shared().route(urls);
    });
}

void AppDelegate::presentOpenPanel(QWidget* parent, std::function<void(std::vector<Url>)> done) {
    ui::OpenPanelOptions options;
    options.title = "Open";
    options.allowsMultipleSelection = true;
    options.choosesDirectories = false;
    options.nameFilters = {"glTF files (*.gltf)"};
    // Each chosen path becomes a file URL; cancelling presumably yields none, which openDocument
    // ignores.
    ui::Presenter::shared().presentOpenPanel(options, parent, [done = std::move(done)](std::vector<std::string> paths) {
        std::vector<Url> urls;
        for (const std::string& path : paths) urls.push_back(Url::fileURL(path));
        done(std::move(urls));
    });
}

void AppDelegate::showSettingsWindow(QWidget* requester) {
    if (!hooks_.showSettingsWindow) return;
    if (QWidget* window = hooks_.showSettingsWindow(requester)) installWindowMenu(window);
}

void AppDelegate::showSettingsWindowIfIdle() {
    QDialog* unanswered = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Popups, tooltips, frameless windows and menus are not windows that keep the viewer busy.
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) continue;
        if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) continue;
        if (window->inherits("QMenu")) continue;
        // An alert or a panel over no window is not a window to stay with: once it is
        // answered, the check runs again.
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            unanswered = dialog;
            continue;
        }
        return;  // a titled window is on screen
    }
    // Files still waiting in the router will open windows, so settings are not shown.
    if (!FileRouter::shared().buffer().empty()) return;
    if (unanswered) {
        QPointer<AppDelegate> self(this);
        // The recheck waits until the dialog is answered, then runs on a later turn, after the
        // dialog has closed; the single-shot connection keeps it from running twice.
        connect(
            unanswered, &QDialog::finished, this,
            [self] {
                QTimer::singleShot(0, self, [self] {
                    if (self) self->showSettingsWindowIfIdle();
                });
            },
            Qt::SingleShotConnection);
        return;
    }
    showSettingsWindow();
}

void AppDelegate::installWindowMenu(QWidget* window) {
    // The object name marks a bar this method made, making a second call on the same window a
    // no-op.
    if (window->findChild<QMenuBar*>("orvalisMenuBar", Qt::FindDirectChildrenOnly)) return;
    auto* bar = new QMenuBar(window);
    bar->setObjectName("orvalisMenuBar");
    QPointer<AppDelegate> self(this);

    QMenu* app = bar->addMenu("&" + (QApplication::applicationName().isEmpty() ? QStringLiteral("Orvalis") : QApplication::applicationName()));
    app->setObjectName("applicationMenu");
    QAction* settings = app->addAction(QString::fromUtf8("&Settings\u2026"), [self, window] {
        if (self) self->showSettingsWindow(window);
    });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // NoRole keeps Qt from moving these actions into a platform application menu.
    settings->setMenuRole(QAction::NoRole);

    QMenu* file = bar->addMenu("&File");
    file->setObjectName("fileMenu");
    QAction* open = file->addAction(QString::fromUtf8("&Open\u2026"), [self, window] {
        if (self) self->openDocument(window);
    });
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* close = file->addAction("&Close Window", [] {
        // Closes the active window, which may be another window than the one owning this menu.
        if (QWidget* active = QApplication::activeWindow()) active->close();
    });
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    file->addSeparator();
    // Every window closes (each releasing its store), then the viewer ends.
    QAction* quit = file->addAction("&Quit", [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::NoRole);

    QMenu* windowMenu = bar->addMenu("&Window");
    windowMenu->setObjectName("windowMenu");
    QAction* minimize = windowMenu->addAction("Mi&nimize", [window] { window->showMinimized(); });
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    windowMenu->addAction("Ma&ximize", [window] { window->isMaximized() ? window->showNormal() : window->showMaximized(); });
    windowMenu->addSeparator();
    windowMenu->addAction("&Raise All", [] {
        for (auto& [w, _] : GltfWindowManager::shared().windows()) w->raise();
    });
    // The open windows, listed anew each time the menu opens.
    QObject::connect(windowMenu, &QMenu::aboutToShow, windowMenu, [windowMenu, window] {
        for (QAction* action : windowMenu->actions())
            if (action->property("orvalisWindowItem").toBool()) delete action;
        bool first = true;
        for (auto& [w, _] : GltfWindowManager::shared().windows()) {
            if (first) {
                windowMenu->addSeparator()->setProperty("orvalisWindowItem", true);
                first = false;
            }
            QPointer<QWidget> target(w);
            QAction* item = windowMenu->addAction(QString(w->windowTitle()).replace('&', "&&"), [target] {
                if (!target) return;
                if (target->isMinimized()) target->showNormal();
                target->raise();
                target->activateWindow();
            });
            item->setProperty("orvalisWindowItem", true);
            item->setCheckable(true);
            item->setChecked(w == window);
        }
    });
    // Adding the actions to the window with WindowShortcut context lets their shortcuts fire only
    // while that window is active; Maximize and Raise All get no shortcut.
    for (QAction* action : {settings, open, close, quit, minimize}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // Without a layout the bar is still the window's child but not placed by a layout.
    if (QLayout* layout = window->layout()) layout->setMenuBar(bar);
}

std::vector<std::string> AppDelegate::localArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> local;
    for (const std::string& argument : arguments)
        if (argument.find("://") == std::string::npos || argument.rfind("file:", 0) == 0) local.push_back(argument);
    return local;
}

std::vector<Url> AppDelegate::urlsFromArguments(const std::vector<std::string>& arguments,
                                                const std::string& workingDirectory) {
    std::vector<Url> urls;
    for (const std::string& path : workspace::SingleInstance::absolutePaths(localArguments(arguments), workingDirectory)) {
        // file: arguments are parsed, and an unparsable one is dropped; the others become file
        // URLs of their absolute path.
        if (path.rfind("file:", 0) == 0) {
            if (auto url = Url::parse(path)) urls.push_back(*url);
        } else {
            urls.push_back(Url::fileURL(path));
        }
    }
    return urls;
}

}  // namespace orvalis
