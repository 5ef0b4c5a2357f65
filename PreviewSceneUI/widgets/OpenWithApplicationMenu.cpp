/*
 * Provides a tool button that, when pressed, runs the interaction callback and pops up a menu
 * built fresh for that press. The menu lists the extra destinations, then the discovered
 * applications, then a choose item. The application list is loaded on a zero-delay timer after
 * construction and after each file change. A generation counter lets only the most recently
 * scheduled load write applications_ and set loaded_. Menu, panel and alert callbacks reach the
 * widget through QPointer guards, so they do nothing once it is gone. A launch failure keeps its
 * error text in openingError_ until the warning alert is dismissed.
 */
#include "PreviewSceneUI/widgets/OpenWithApplicationMenu.h"

#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "PreviewSceneUI/ApplicationDiscovery.h"
#include "platform/ui/Palette.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/SystemSymbols.h"
#include "platform/workspace/Workspace.h"

namespace orvalis {

namespace {
// Converts a std::string to a QString, reading it as UTF-8; every caption and id passed to Qt here
// goes through it.
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

OpenWithApplicationMenu::OpenWithApplicationMenu(Url fileURL,
                                                 std::vector<OpenWithApplicationDestination> additionalDestinations,
                                                 OpenWithApplicationMenuText text, std::function<void()> onInteraction,
                                                 QWidget* parent)
    : QWidget(parent),
      fileURL_(std::move(fileURL)),
      additionalDestinations_(std::move(additionalDestinations)),
      text_(std::move(text)),
      onInteraction_(std::move(onInteraction)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new QToolButton;
    button_->setObjectName("openWithButton");
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setFixedSize(32, 32);
    button_->setIconSize(QSize(16, 16));
    // The tint comes from the Primary palette role as it is when the widget is built; it is not
    // recomputed afterwards.
    button_->setIcon(ui::SystemSymbols::icon("arrow.up.forward.app", ui::Palette::color(ui::Palette::Role::Primary, this)));
    button_->setToolTip(qs(text_.toolTip));
    button_->setAccessibleName(qs(text_.toolTip));
    layout->addWidget(button_);
    setToolTip(qs(text_.toolTip));
    // The connection uses this widget as its context, so Qt drops it when the widget is destroyed.
    QObject::connect(button_, &QToolButton::clicked, this, [this] { showMenu(); });
    // Until this first deferred load runs, applications_ is empty and loaded_ is false, so a menu
    // built before then has no application entries.
    loadApplications();
}

void OpenWithApplicationMenu::setFileURL(Url fileURL) {
    // Setting the same URL again schedules no reload, so loaded_ and the current list stay as they
    // are.
    if (fileURL == fileURL_) return;
    fileURL_ = std::move(fileURL);
    loadApplications();
}

void OpenWithApplicationMenu::loadApplications() {
    // A later file replaces the list whole; an older load that has not run yet is dropped.
    const unsigned generation = ++loadGeneration_;
    loaded_ = false;
    // Deferring to the event loop keeps discovery out of the constructor and setter; with this as
    // context, the timer never fires into a destroyed widget. Example: setFileURL(a) and then
    // setFileURL(b) in one event-loop turn give generations 1 and 2, so the first callback returns
    // early and only b's list is loaded.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != loadGeneration_) return;
        const workspace::Workspace workspace;
        // fileURL_ is read when the callback runs; the generation check guarantees it is still the
        // file this load was scheduled for.
        applications_ = ApplicationDiscovery::loadApplications(fileURL_, workspace);
        loaded_ = true;
    });
}

QIcon OpenWithApplicationMenu::applicationIcon(const std::string& iconName) {
    QIcon icon;
    // A name starting with '/' is loaded as an icon file, and any other name is looked up in the
    // icon theme. An empty name leaves the icon null.
    if (!iconName.empty()) icon = iconName.front() == '/' ? QIcon(qs(iconName)) : QIcon::fromTheme(qs(iconName));
    // A file that cannot be read still gives a non-null QIcon with no sizes, so both cases fall
    // back to the generic executable icon. If the theme lacks that icon as well, the original,
    // possibly empty, icon is returned.
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        QIcon generic = QIcon::fromTheme("application-x-executable");
        if (!generic.isNull()) return generic;
    }
    return icon;
}

// Each group is followed by a separator only when it has entries, so an empty group adds neither
// items nor a stray separator. The choose item is always last and always present.
QMenu* OpenWithApplicationMenu::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const OpenWithApplicationDestination& destination : additionalDestinations_) {
        QAction* action = menu->addAction(qs(destination.title));
        if (!destination.icon.isNull()) action->setIcon(destination.icon);
        // The lambda keeps its own copy of the URL, and the result of open is ignored.
        const Url url = destination.url;
        // Every connection here uses the menu as its context, so all of them end when the menu is
        // deleted.
        QObject::connect(action, &QAction::triggered, menu, [url] { (void)workspace::Workspace().open(url); });
    }
    if (!additionalDestinations_.empty()) menu->addSeparator();
    for (const ExternalApplication& application : applications_) {
        QAction* action = menu->addAction(applicationIcon(application.iconName), qs(application.displayName));
        action->setData(qs(application.id()));
        QPointer<OpenWithApplicationMenu> self(this);
        const std::string id = application.id();
        // The application is looked up by id at trigger time, against applications_ as it is then.
        // If a reload has replaced the list with one that lacks this id, nothing opens.
        QObject::connect(action, &QAction::triggered, menu, [self, id] {
            if (self) self->selectApplication(id);
        });
    }
    if (!applications_.empty()) menu->addSeparator();
    QAction* choose = menu->addAction(qs(text_.chooseApplicationTitle));
    QPointer<OpenWithApplicationMenu> self(this);
    QObject::connect(choose, &QAction::triggered, menu, [self] {
        if (self) self->chooseApplication();
    });
    return menu;
}

void OpenWithApplicationMenu::showMenu() {
    // The callback runs before the menu is built, so it fires even if building the menu fails to
    // show anything.
    if (onInteraction_) onInteraction_();
    QMenu* menu = makeMenu(this);
    // A new menu is built on every press, so it always reflects the current list. Deleting it on
    // close frees each popup.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The popup does not block; it opens below the button, anchored at the button's bottom-left
    // corner in global coordinates.
    menu->popup(button_->mapToGlobal(button_->rect().bottomLeft()));
}

void OpenWithApplicationMenu::selectApplication(const std::string& id) {
    // The first entry with a matching id wins. If no entry matches, nothing happens.
    for (const ExternalApplication& application : applications_)
        if (application.id() == id) {
            openFile(application.applicationURL);
            return;
        }
}

void OpenWithApplicationMenu::chooseApplication() {
    const workspace::Workspace workspace;
    std::vector<ui::ApplicationChoice> choices;
    for (const workspace::DesktopEntry& entry : workspace.installedEntries())
        if (!entry.noDisplay) choices.push_back({entry.name, entry.icon, entry.path});
    QPointer<OpenWithApplicationMenu> self(this);
    // The panel is tied to the top-level window. An empty path, or a widget that is gone by then,
    // opens nothing.
    ui::Presenter::shared().presentApplicationPanel(text_.chooseApplicationTitle, choices, window(),
                                                    [self](std::string path) {
                                                        if (self && !path.empty()) self->openFile(Url::fileURL(path));
                                                    });
}

void OpenWithApplicationMenu::openFile(const Url& applicationURL) {
    // The file opened is fileURL_ as it is at the time of the call, not as it was when the menu
    // was built.
    const Status status = workspace::Workspace().openFiles({fileURL_}, applicationURL.path());
    // On success openingError_ is left untouched.
    if (status) return;
    // The text stays readable through openingError() while the alert is up. Pressing any button of
    // the alert clears it.
    openingError_ = status.error().localizedDescription();
    ui::Alert alert;
    alert.style = ui::Alert::Style::Warning;
    alert.messageText = text_.failedTitle;
    alert.informativeText = *openingError_;
    alert.buttons = {"OK"};
    QPointer<OpenWithApplicationMenu> self(this);
    ui::Presenter::shared().presentAlert(alert, window(), [self](int) {
        if (self) self->openingError_.reset();
    });
}

}  // namespace orvalis
