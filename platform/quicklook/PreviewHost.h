#pragma once
// The preview program's entry: `NAME FILE...` opens one window of the preview's size
// (600 x 400) that shows the controller's view for the first file. The arrow keys (Right
// or Down, Left or Up) and Space / Shift+Space move to the next or previous file and ask
// the same controller for it, as a file manager's preview does when the user moves from
// file to file. A request's error is shown in words in place of the preview, and logged;
// the window's title names the file. Main thread only (it is the program's event loop).

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/quicklook/Preview.h"
#include "platform/ui/ViewController.h"

class QLabel;
class QStackedLayout;

namespace orvalis::quicklook {

// A controller that previews files in a view of its own.
class PreviewingViewController : public ui::ViewController, public PreviewingController {};

// The preview window: the controller's view, or a request's error in its place.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    PreviewWindow(std::shared_ptr<PreviewingViewController> controller, std::vector<Url> files);
    ~PreviewWindow() override;

    // Asks the controller for file `index` (0 to the number of files - 1; others are ignored).
    void showFile(std::size_t index);
    void showNext();
    void showPrevious();
    std::size_t currentIndex() const { return current_; }
    // The error shown in place of the preview; empty while the preview is shown.
    QString errorText() const;
    bool isShowingError() const;
    // How many requests have been answered (tests wait on it).
    int answeredRequests() const { return answered_; }
    const std::shared_ptr<PreviewingViewController>& controller() const { return controller_; }

signals:
    void requestAnswered();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<PreviewingViewController> controller_;
    std::vector<Url> files_;
    std::size_t current_ = 0;
    unsigned long long requestSerial_ = 0;
    int answered_ = 0;
    QStackedLayout* stack_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    std::shared_ptr<bool> alive_;
};

// The error domain of the preview program's entry.
inline constexpr const char* kPreviewHostErrorDomain = "orvalis.preview-host";

// Codes of kPreviewHostErrorDomain.
enum PreviewHostErrorCode : int {
    kPreviewHostUsage = 2,  // the arguments are wrong: an unknown option, a remote or bad URI, no file
};

// Parses the file arguments (paths or file:// URIs, made absolute); an error when there
// is none.
[[nodiscard]] Result<std::vector<Url>> parsePreviewHostArguments(const std::vector<std::string>& arguments);

// Runs the program: parses the arguments, makes the application object, binds the main
// queue, shows the window and runs the event loop. Returns 0 when the window was closed
// and 2 for bad arguments (with a usage line on standard error).
int runPreviewHost(int argc, char** argv,
                   const std::function<std::shared_ptr<PreviewingViewController>()>& makeController);

}  // namespace orvalis::quicklook
