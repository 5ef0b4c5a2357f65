/*
 * A Qt window that previews a list of files one at a time through a previewing view controller,
 * together with the command-line entry point that builds it. The window stacks the controller's
 * view (index 0) over an error label (index 1). showFile sends a numbered request, and a reply
 * switches to the label only if it carries an error and answers the newest request. A shared alive
 * flag lets replies that arrive after the window is gone return without touching it.
 * runPreviewHost creates the application, parses the files, binds the main queue, then shows the
 * window and runs the event loop.
 */
#include "platform/quicklook/PreviewHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QStackedLayout>
#include <cstdio>

#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/MainQueueBinding.h"
#include "platform/ui/NativeWindowBackground.h"

namespace orvalis::quicklook {
namespace {

const Logger& hostLogger() {
    // Built on first use and shared by every later call.
    static const Logger logger("com.velmorrow.Orvalis", "PreviewHost");
    return logger;
}

}  // namespace

PreviewWindow::PreviewWindow(std::shared_ptr<PreviewingViewController> controller, std::vector<Url> files)
    : controller_(std::move(controller)), files_(std::move(files)), alive_(std::make_shared<bool>(true)) {
    resize(kWidth, kHeight);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The stack order matters: isShowingError and showFile rely on the view being index 0 and the
    // label index 1.
    stack_->addWidget(controller_->view());
    errorLabel_ = new QLabel(this);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setMargin(24);
    errorLabel_->setTextFormat(Qt::PlainText);
    stack_->addWidget(errorLabel_);
    stack_->setCurrentIndex(0);

    // Strong focus lets the window receive the arrow and space keys handled in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Closed as a file manager's preview closes: Esc, Ctrl+W or Ctrl+Q.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W),
                                     QKeySequence(Qt::CTRL | Qt::Key_Q)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

// Keys reach the window when the view inside does not take them (it takes none).
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: showNext(); break;
        case Qt::Key_Left:
        case Qt::Key_Up: showPrevious(); break;
        case Qt::Key_Space: shift ? showPrevious() : showNext(); break;
        // Unhandled keys go to the base class, and the event is left unaccepted.
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

PreviewWindow::~PreviewWindow() {
    *alive_ = false;
    // The controller owns its view; it must not go with this window.
    if (controller_ && controller_->isViewLoaded()) {
        // Unparenting keeps Qt's deletion of child widgets from destroying the controller's view
        // along with the window.
        stack_->removeWidget(controller_->view());
        controller_->view()->setParent(nullptr);
    }
}

void PreviewWindow::showFile(std::size_t index) {
    if (index >= files_.size()) return;
    current_ = index;
    const Url& url = files_[index];
    setWindowTitle(QString::fromStdString(url.lastPathComponent()));
    // Each request starts with the view shown; only an error reply switches away from it.
    stack_->setCurrentIndex(0);
    errorLabel_->clear();
    // Every request gets a fresh serial, so replies to earlier requests no longer match
    // requestSerial_.
    const unsigned long long serial = ++requestSerial_;
    std::weak_ptr<bool> alive = alive_;
    const std::string path = url.path();
    controller_->preparePreviewOfFile(url, [this, alive, serial, path](std::optional<Error> error) {
        if (!alive.lock() || !*alive.lock()) return;
        // Counts every reply, stale ones included, and requestAnswered is emitted for each of
        // them.
        ++answered_;
        if (error) {
            hostLogger().error("Preview of %{public}s failed: %{public}s",
                               {path, error->localizedDescription()});
        }
        // Only the newest request decides what the window shows.
        if (serial == requestSerial_ && error) {
            errorLabel_->setText(QString::fromStdString(error->localizedDescription()));
            stack_->setCurrentIndex(1);
        }
        emit requestAnswered();
    });
}

void PreviewWindow::showNext() {
    // At either end of the list, navigation stops instead of wrapping.
    if (current_ + 1 < files_.size()) showFile(current_ + 1);
}

void PreviewWindow::showPrevious() {
    if (current_ > 0) showFile(current_ - 1);
}

QString PreviewWindow::errorText() const { return isShowingError() ? errorLabel_->text() : QString(); }
bool PreviewWindow::isShowingError() const { return stack_->currentIndex() == 1; }

Result<std::vector<Url>> parsePreviewHostArguments(const std::vector<std::string>& arguments) {
    std::vector<Url> files;
    for (const std::string& argument : arguments) {
        // The "file:" test comes before the "://" test, so file URIs are parsed while other
        // schemes are refused. For example, "-v" is an unknown option and "a.ktx2" becomes a file
        // URL. The first bad argument fails the whole list.
        if (argument.rfind("file:", 0) == 0) {
            const auto parsed = Url::parse(argument);
            if (!parsed || !parsed->isFileURL()) return fail(kPreviewHostErrorDomain, kPreviewHostUsage,
                                                             "Invalid file URI: " + argument);
            files.push_back(*parsed);
        } else if (argument.find("://") != std::string::npos) {
            return fail(kPreviewHostErrorDomain, kPreviewHostUsage, "Only local files can be previewed: " + argument);
        } else if (argument.empty() || argument[0] == '-') {
            return fail(kPreviewHostErrorDomain, kPreviewHostUsage, "Unknown option: " + argument);
        } else {
            files.push_back(Url::fileURL(argument));
        }
    }
    if (files.empty()) return fail(kPreviewHostErrorDomain, kPreviewHostUsage, "No file to preview.");
    return files;
}

int runPreviewHost(int argc, char** argv,
                   const std::function<std::shared_ptr<PreviewingViewController>()>& makeController) {
    // Qt's own options (-platform, -style, ...) are not files: the application object takes
    // them out of argv. The rest keep their bytes, which name files that need not be UTF-8.
    QApplication application(argc, argv);
    // Read after QApplication has taken its own options out of argc and argv.
    const auto files = parsePreviewHostArguments(ui::commandLineArguments(argc, argv));
    if (!files) {
        std::fprintf(stderr, "%s\nUsage: %s FILE...\n", files.error().message.c_str(), argc > 0 ? argv[0] : "preview");
        return 2;
    }
    // Bound before the window sends its first request.
    ui::MainQueueBinding::bind(&application);
    int status = 0;
    {
        PreviewWindow window(makeController(), *files);
        // Never black before its first frame.
        ui::fillUndrawnAreasWithWindowColour(window);
        window.show();
        window.showFile(0);
        status = QApplication::exec();
    }
    return status;
}

}  // namespace orvalis::quicklook
