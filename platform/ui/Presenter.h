#pragma once
// The one way the views show alerts and panels (choose files, choose a folder). The
// default presenter shows Qt dialogs window-modally without a nested event loop and
// answers through a callback on the main queue; tests install their own presenter, so no
// modal loop ever blocks a test. An alert over a window is modal to that window alone,
// above it and focused (also when the window comes on screen after it); one without a
// window is modal to the whole program, so a caller gives the window an alert concerns.
// A dialog without a parent window never quits the application when it closes. Main
// thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace orvalis::ui {

struct Alert {
    enum class Style { Informational, Warning, Critical };
    Style style = Style::Informational;
    std::string messageText;
    std::string informativeText;
    // Button titles, the first being the default; none gives one "OK" button.
    std::vector<std::string> buttons;
};

struct OpenPanelOptions {
    std::string title;
    bool choosesDirectories = false;  // folders instead of files
    bool allowsMultipleSelection = false;
    std::vector<std::string> nameFilters;  // e.g. "glTF files (*.gltf)"; none: every file
    std::string directory;                 // where the panel starts; empty: the platform's choice
    std::string prompt;                    // the confirm button's title; empty: the platform's
};

// One application offered by the choose-application panel.
struct ApplicationChoice {
    std::string name;
    std::string iconName;  // a theme icon name or a path; empty: a generic icon
    std::string path;      // the application's desktop entry file
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // `done` gets the index of the pressed button (-1 when the alert was dismissed).
    virtual void presentAlert(const Alert& alert, QWidget* parent, std::function<void(int)> done) = 0;
    // `done` gets the chosen paths (none when cancelled).
    virtual void presentOpenPanel(const OpenPanelOptions& options, QWidget* parent,
                                  std::function<void(std::vector<std::string>)> done) = 0;

    // Lets the user pick one of `applications`; `done` gets the chosen entry's path (empty
    // when cancelled). The Qt presenter shows a list window-modally.
    virtual void presentApplicationPanel(const std::string& title, const std::vector<ApplicationChoice>& applications,
                                         QWidget* parent, std::function<void(std::string)> done);
    // The presenter in use: the Qt one unless a test set another.
    static Presenter& shared();
    // Replaces the presenter (none restores the Qt one); the caller keeps it alive.
    static void setShared(Presenter* presenter);
};

}  // namespace orvalis::ui
