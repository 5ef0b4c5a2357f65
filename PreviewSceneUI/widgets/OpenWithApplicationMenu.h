#pragma once
// A small button that opens the current file in another application. Pressing it pops up a
// menu listing, in this order, the embedder's extra destinations, the applications found for
// the file (ranked by ApplicationDiscovery), and an item that lets the user pick any installed
// application in a panel. The chosen application is launched with the file through the
// workspace; a failure shows an alert titled with `failedTitle`.
//
// The application list is loaded on the main queue when the menu is made and again whenever
// the file changes; until then the menu holds only the choose item. Main thread only.

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PreviewSceneUI/ExternalApplication.h"
#include "PreviewSceneUI/OpenWithApplicationMenuText.h"
#include "platform/foundation/Url.h"

class QMenu;
class QToolButton;

namespace orvalis {

struct OpenWithApplicationDestination {
    std::string id;
    std::string title;
    Url url;
    QIcon icon;  // null: no image
};

class OpenWithApplicationMenu : public QWidget {
    Q_OBJECT
public:
    OpenWithApplicationMenu(Url fileURL, std::vector<OpenWithApplicationDestination> additionalDestinations,
                            OpenWithApplicationMenuText text, std::function<void()> onInteraction,
                            QWidget* parent = nullptr);

    const Url& fileURL() const { return fileURL_; }
    // Replaces the file; its applications are listed once the new load has run.
    void setFileURL(Url fileURL);
    const std::vector<ExternalApplication>& applications() const { return applications_; }
    // True once the list for the current file is in place.
    bool applicationsLoaded() const { return loaded_; }
    const std::optional<std::string>& openingError() const { return openingError_; }
    QToolButton* button() const { return button_; }

    // The press of the button: calls the interaction callback, then pops up the menu.
    void showMenu();
    // The menu as the button shows it (the caller owns it).
    QMenu* makeMenu(QWidget* parent);
    // Opens the file with the application whose desktop entry is at `applicationURL`.
    void openFile(const Url& applicationURL);
    // Lets the user pick any installed application (through the presenter), then opens it.
    void chooseApplication();

    // The icon shown for an entry's Icon= value: the theme's icon, a file's, or a generic one.
    static QIcon applicationIcon(const std::string& iconName);

private:
    void loadApplications();
    void selectApplication(const std::string& id);

    Url fileURL_;
    std::vector<OpenWithApplicationDestination> additionalDestinations_;
    OpenWithApplicationMenuText text_;
    std::function<void()> onInteraction_;
    std::vector<ExternalApplication> applications_;
    bool loaded_ = false;
    unsigned loadGeneration_ = 0;
    std::optional<std::string> openingError_;
    QToolButton* button_ = nullptr;
};

}  // namespace orvalis
